include(${CMAKE_CURRENT_LIST_DIR}/QuilloMoc.cmake)

# The limit is a property of each test, which `ctest --timeout` does not override; a sanitized build runs several
# times slower, so scripts/test.sh --sanitize configures a higher one. It only ends a program that hangs: the
# suite runs most programs at a lower priority (scripts/test.sh), and beside a shared machine's other builds such
# a program gets about a tenth of a processor, which made the busiest (an AVI writer's 9 s) take 112 s.
set(QUILLO_TEST_TIMEOUT 300 CACHE STRING "Seconds a single test program may run before CTest ends it")

# QtTest ends a program of its own accord after QTEST_FUNCTION_TIMEOUT (300 s unless set), and Qt 6.4 does not
# restart that watchdog when one test function begins as soon as the last ended, so in practice its limit holds
# for a program's whole run, whatever CTest allows: the sanitized tree's programs were ended at 300 s of their
# 900. Each program's watchdog is set from its CTest limit instead, this much under it, so that QtTest, which
# names the function that ran over, speaks before CTest ends the program without a word.
set(QUILLO_WATCHDOG_MARGIN 10)

# quillo_test_limit(<test> <seconds>): the time CTest gives a test program, and its QtTest watchdog to match.
function(quillo_test_limit test seconds)
  math(EXPR watchdog_ms "(${seconds} - ${QUILLO_WATCHDOG_MARGIN}) * 1000")
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${watchdog_ms}")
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
