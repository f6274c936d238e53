include(${CMAKE_CURRENT_LIST_DIR}/QuilloMoc.cmake)

# The limit is a property of each test, which `ctest --timeout` does not override; a sanitized build runs several
# times slower, so scripts/test.sh --sanitize configures a higher one, and a machine busy with other work
# stretches it further (quillo_stretch_test_limits). It only ends a program that hangs: at a tenth of a processor
# beside a shared machine's other builds the busiest program (an AVI writer's 9 s) took 112 s.
set(QUILLO_TEST_TIMEOUT 300 CACHE STRING "Seconds a single test program may run before CTest ends it")

# QtTest ends a program of its own accord after QTEST_FUNCTION_TIMEOUT (300 s unless set), and Qt 6.4 does not
# restart that watchdog when one test function begins as soon as the last ended, so in practice its limit holds
# for a program's whole run, whatever CTest allows: the sanitized tree's programs were ended at 300 s of their
# 900. Each program's watchdog is set from its CTest limit instead, this much under it, so that QtTest, which
# names the function that ran over, speaks before CTest ends the program without a word.
set(QUILLO_WATCHDOG_MARGIN 10)

# quillo_test_limit(<test> <seconds>): the time CTest gives a test program, and its QtTest watchdog to match.
# Both are for a machine with only the suite on it; quillo_stretch_test_limits() stretches them on a busy one.
function(quillo_test_limit test seconds)
  math(EXPR watchdog_ms "(${seconds} - ${QUILLO_WATCHDOG_MARGIN}) * 1000")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${watchdog_ms}")
  set_property(GLOBAL APPEND PROPERTY QUILLO_TEST_LIMITS "${test}=${seconds}")
endfunction()

# quillo_stretch_test_limits(): called from the tree's last directory, once every test has its limit. On a machine
# busy with other work every program runs slower, so scripts/test.sh measures the load when the suite starts and
# says how many times slower in QUILLO_TEST_MACHINE_SCALE; CTest then gives each program that many times its limit
# (the test support stretches QtTest's watchdog alike). CTest reads a directory's included script before that
# directory's own tests and after those of the directories before it, so the last directory's script sees every
# test.
function(quillo_stretch_test_limits)
  get_property(limits GLOBAL PROPERTY QUILLO_TEST_LIMITS)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/stretch-limits.cmake")
  file(WRITE "${script}" "# Written by quillo_stretch_test_limits().\n"
    "if(\"\$ENV{QUILLO_TEST_MACHINE_SCALE}\" MATCHES \"^[1-8]$\")\n")
  foreach(limit IN LISTS limits)
    string(REPLACE "=" ";" pair "${limit}")
    list(GET pair 0 test)
    list(GET pair 1 seconds)
    file(APPEND "${script}" "  math(EXPR seconds \"${seconds} * \$ENV{QUILLO_TEST_MACHINE_SCALE}\")\n"
      "  set_tests_properties([=[${test}]=] PROPERTIES TIMEOUT \${seconds})\n")
  endforeach()
  file(APPEND "${script}" "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

# quillo_add_test(<name> SOURCES <files...> LIBRARIES <targets...> [LABELS <labels...>] [ENVIRONMENT <VAR=value...>])
# Builds one QtTest executable and registers it with CTest. Every test runs headless; its own temporary HOME
# and XDG folders are set up by the test support library before QApplication exists.
function(quillo_add_test name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBRARIES;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE quillo_testsupport quillo_options ${arg_LIBRARIES})
  quillo_direct_moc(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${arg_ENVIRONMENT}"
    SKIP_RETURN_CODE 77
    LABELS "${arg_LABELS}")
  quillo_test_limit(${name} ${QUILLO_TEST_TIMEOUT})
endfunction()
