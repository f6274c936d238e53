#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite headless: an X server (Xvfb) with a
# system-tray host and a PulseAudio server with a virtual microphone are started here for the tests that
# need them.
#
#   scripts/test.sh [--sanitize] [--build-only | --suite-only] [ctest arguments...]
#
# --sanitize builds a second tree (<build>-sanitize) with AddressSanitizer, UndefinedBehaviorSanitizer and
# assertions and runs the suite there: any report, a leak or a failed assertion included, fails its test.
# --build-only stops after the build and --suite-only runs the suite of a tree built before, so that CI can build
# one tree while another's suite runs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLO_BUILD_DIR:-$top/build}

sanitize=0 build_step=1 suite_step=1
ctest_args=()
for arg in "$@"; do
  case $arg in
    --sanitize) sanitize=1 ;;
    --build-only) suite_step=0 ;;
    --suite-only) build_step=0 ;;
    *) ctest_args+=("$arg") ;;
  esac
done
chosen=$([ ${#ctest_args[@]} -gt 0 ] && echo 1 || echo 0)

"$top/scripts/install-deps.sh"
# The lines of the summary: each step's time on the clock and the machine's load beside it (a shared
# machine's builds take longer than a quiet one's), the programs run again and the suite's end. With
# QUILLO_TIMINGS set, each is added to that file as well, for .ci/run's summary.
phase=$([ "$sanitize" = 1 ] && echo sanitized || echo plain)
summary() {
  echo "== $phase $1"
  [ -z "${QUILLO_TIMINGS:-}" ] || echo "== $phase $1" >>"$QUILLO_TIMINGS"
}
timed() {
  local name=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  summary "$name: $((SECONDS - started)) s (load average $(cut -d' ' -f1-3 /proc/loadavg))"
  return "$status"
}
build_tree() {
  QUILLO_BUILD_DIR=$build timed build "$top/scripts/build.sh" "$@"
}
if [ "$sanitize" = 1 ]; then
  build=$build-sanitize
  # Sanitized code runs a few times slower than the normal build, and leak checking at exit adds to it.
  # -O1 is the level the sanitizers' authors advise, and line tables are all a report's stack needs: compiling
  # takes about 40 % less processor time than -O2 with full debug information, which CI pays on every run.
  # This is the one tree with assertions: without -DNDEBUG, and with QT_FORCE_ASSERTS as Qt's package defines
  # QT_NO_DEBUG for every build type but Debug, so that the suite runs the threads' checks (checkCaller()) and
  # Qt's own (an index out of a list's range) once.
  [ "$build_step" = 0 ] || build_tree -DQUILLO_SANITIZE=ON -DQUILLO_TEST_TIMEOUT=900 \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DQT_FORCE_ASSERTS"
  # At each allocation the stack is taken by frame pointers, which our code keeps in this tree: the slow
  # unwinder there made allocation-heavy programs 16-32 times slower than the plain tree, where the tests' time
  # limits allow for 3-4. A leak's stack then ends at the first library built without frame pointers, short of
  # the frames the suppressions name; a program that reports a leak is run once more with the slow unwinder
  # (below), whose whole stacks the suppressions match.
  export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=0:strip_path_prefix=$top/
  export LSAN_OPTIONS=suppressions=$top/scripts/sanitizer-suppressions.txt:print_suppressions=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:strip_path_prefix=$top/
elif [ "${CI:-}" = true ]; then
  # CI only needs a failing test's stack, for which line tables are enough; full debug information makes
  # every object several times larger to write and link.
  [ "$build_step" = 0 ] || build_tree -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
else
  [ "$build_step" = 0 ] || build_tree
fi
[ "$suite_step" = 1 ] || exit 0

scratch=$(mktemp -d)
chmod 700 "$scratch"
pids=()
# Only a process that is still this script's child is ended: the number of one that has ended (a queue's ctest,
# once waited for) is soon another's on a machine whose builds start thousands of processes, and ending that one
# would end any process there, a compiler of another build beside the suite among them.
cleanup() {
  local p
  for p in "${pids[@]}"; do
    [ "$(sed -n 's/^PPid:[[:space:]]*//p' "/proc/$p/status" 2>/dev/null)" != "$$" ] || kill "$p" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

export HOME=$scratch/home XDG_RUNTIME_DIR=$scratch/run
mkdir -p "$HOME" && install -d -m 700 "$XDG_RUNTIME_DIR"

# An X server, its number written to $scratch/<name>.display, with a system tray for the tests of tray icons:
# Xvfb picks a free display itself and writes its number to the file descriptor we give it. The tray host is
# only as wide as its icons, in a corner, and claims no screen edge, so the tests that place windows or grab
# the screen see the same desktop as without it; it fails the function when it cannot start.
start_display() {
  local name=$1 display tray
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$scratch/$name.display" >"$scratch/$name-xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/$name.display" ] && break; sleep 0.1; done
  display=$(cat "$scratch/$name.display")
  [ -n "$display" ] || { echo "Xvfb did not start" >&2; cat "$scratch/$name-xvfb.log" >&2; exit 1; }
  DISPLAY=:$display trayer --edge bottom --align right --widthtype request --SetPartialStrut false \
    >"$scratch/$name-trayer.log" 2>&1 &
  tray=$!
  pids+=($tray)
  sleep 0.2
  if ! kill -0 "$tray" 2>/dev/null; then
    echo "trayer did not start; tray tests will skip" >&2
    cat "$scratch/$name-trayer.log" >&2
    return 1
  fi
}
tray=1
start_display shared || tray=0
export QUILLO_TEST_DISPLAY=:$(cat "$scratch/shared.display")
# The programs that record the screen in real time judge what they recorded: another program's window on
# their screen would be in their pictures. The whole suite runs them beside the rest, so they get a screen
# of their own.
realtime_display=$QUILLO_TEST_DISPLAY
if [ "$chosen" = 0 ]; then
  start_display realtime || tray=0
  realtime_display=:$(cat "$scratch/realtime.display")
fi
[ "$tray" = 0 ] || export QUILLO_TEST_TRAY=1

pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
  -L module-native-protocol-unix -L "module-null-sink sink_name=spk" >"$scratch/pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
if pactl info >/dev/null 2>&1; then
  pactl load-module module-null-source source_name=nsrc >/dev/null
  export QUILLO_TEST_PULSE=1
  # Tests get runtime folders of their own; this tells the audio tests where the server listens.
  export QUILLO_TEST_PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
else
  echo "PulseAudio did not start; audio tests will skip" >&2
fi

cd "$build"
# How many times slower than alone the suite's programs will run, from the work already on the machine when it
# starts: the suite's own programs fill the processors, and each runnable task beside them takes a share alike.
# The tests stretch their waits for what is sure to come, their dialog watchdogs and their limits by it
# (TestTimeScale, tests/limits), so that a busy machine fails no test on its clock; a program
# that hangs is still ended, later. At most 8, which a load of seven times the processors reaches. Given in the
# environment, it is kept.
if [ -z "${QUILLO_TEST_MACHINE_SCALE:-}" ]; then
  QUILLO_TEST_MACHINE_SCALE=$(awk -v cpus="$(nproc)" \
    '{ s = int(($1 + cpus) / cpus + 0.999); print (s < 1 ? 1 : s > 8 ? 8 : s) }' /proc/loadavg)
fi
export QUILLO_TEST_MACHINE_SCALE
summary "suite: time scale of the machine: $QUILLO_TEST_MACHINE_SCALE (load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors)"
# The programs that record in real time need their share of the processors whatever else runs; the rest of the
# suite must not fall below the other work on a shared machine, whose builds run at the usual priority: lowered
# beneath them, a program got a tenth of a processor and ran out its test's time. Where the suite may raise a
# priority (CI runs as root), the real-time queues are raised above the usual one and the rest keeps it; else
# the rest is lowered beneath the real-time queues, as far as the raise would have put them above it.
if [ "$(nice -n -10 nice 2>/dev/null)" -lt "$(nice)" ]; then
  realtime_priority=(nice -n -10) rest_priority=()
else
  realtime_priority=() rest_priority=(nice -n 10)
fi
# The whole suite: the programs that record in real time (label "realtime") run one by one, those of them labelled
# "apart" in a queue of their own beside them, while the rest runs beside both at a lower priority than theirs;
# so they get the processor time they need, and the suite takes about as long as the longest of the three rather
# than their sum. The queues' reports follow the rest's. With ctest arguments (a choice of tests, -j2) the suite
# runs as asked.
# Each run of ctest also writes every program's result and output to a report of its own (JUnit), which
# the retry below reads.
run_suite() {
  if [ "$chosen" = 1 ]; then
    ctest --output-on-failure --output-junit "$scratch/chosen.xml" -j"$(nproc)" "${ctest_args[@]}"
    return
  fi
  local status=0 one_by_one apart
  QUILLO_TEST_DISPLAY=$realtime_display "${realtime_priority[@]}" ctest --output-on-failure \
    --output-junit "$scratch/one-by-one.xml" -L '^realtime$' -LE '^apart$' "${ctest_args[@]}" \
    >"$scratch/one-by-one.log" 2>&1 &
  one_by_one=$!
  QUILLO_TEST_DISPLAY=$realtime_display "${realtime_priority[@]}" ctest --output-on-failure \
    --output-junit "$scratch/apart.xml" -L '^apart$' "${ctest_args[@]}" >"$scratch/apart.log" 2>&1 &
  apart=$!
  pids+=("$one_by_one" "$apart")
  "${rest_priority[@]}" ctest --output-on-failure --output-junit "$scratch/rest.xml" -j"$(nproc)" \
    -LE '^realtime$' "${ctest_args[@]}" || status=$?
  wait "$one_by_one" || { [ "$status" != 0 ] || status=1; }
  wait "$apart" || { [ "$status" != 0 ] || status=1; }
  echo "== the programs that record in real time: one by one, then apart"
  cat "$scratch/one-by-one.log" "$scratch/apart.log"
  return "$status"
}

# The failed programs of the reports given, one a line: its name, then why. "crash" when its output shows
# LeakSanitizer's own thread crashing at its end ("Tracer caught signal 11 ... LeakSanitizer has encountered a
# fatal error") after its test functions all passed, "leak" when a leak report is all that failed it, else
# "failure". A program that could not be run is reported as skipped, though ctest fails the suite for it: only
# the skip a program asks for by its exit code is not a failure.
failed_programs() {
  awk '
    /<testcase name="/ {
      match($0, /name="[^"]*"/)
      name = substr($0, RSTART + 6, RLENGTH - 7)
      failed = $0 ~ /status="fail"/
      notrun = $0 ~ /status="notrun"/
      crashed = 0
      leaked = 0
      passed = 0
    }
    notrun && /<skipped message=/ && !/SKIP_RETURN_CODE/ { failed = 1 }
    /LeakSanitizer has encountered a fatal error/ { crashed = 1 }
    /ERROR: LeakSanitizer: detected memory leaks/ { leaked = 1 }
    /(^|<system-out>)Totals: [0-9]+ passed, 0 failed/ { passed = 1 }
    /<\/testcase>/ && failed { print name, (crashed && passed ? "crash" : leaked && passed ? "leak" : "failure") }
  ' "$@"
}

# Two faults of a sanitized run that need a second one to judge. The leak checker's own thread crashing says
# nothing about the program's code: such a program is run once more as it was. A leak's stack taken by frame
# pointers may stop short of the library frame a suppression names: such a program is run once more with the
# slow unwinder, whose whole stacks the suppressions match, and which a leak of our own fails again. Each is
# named, and its second run decides. Any other failure stands as it is: a program that fails, hangs or crashes
# in its own code is never passed by a second try. Prints the programs that failed in the end.
judge_again() {
  local failed=$1 kind names status
  mkdir -p "$scratch/again"
  for kind in crash leak; do
    names=$(awk -v kind="$kind" '$2 == kind { print $1 }' <<<"$failed" | paste -sd' ')
    [ -n "$names" ] || continue
    if [ "$kind" = crash ]; then
      summary "suite: run again after the leak checker crashed at their end: $names" >&2
    else
      summary "suite: run again with whole stacks for their leaks' suppressions: $names" >&2
    fi
    local options=$ASAN_OPTIONS
    [ "$kind" = crash ] || options=${options/fast_unwind_on_malloc=1/fast_unwind_on_malloc=0}
    status=0
    ASAN_OPTIONS=$options ctest --output-on-failure --output-junit "$scratch/again/$kind.xml" \
      -R "^(${names// /|})\$" >&2 || status=$?
    if [ "$status" != 0 ]; then
      local again
      again=$(failed_programs "$scratch/again/$kind.xml" 2>/dev/null || true)
      # A second run that failed without a report of its programs fails them all.
      [ -n "$again" ] || again=$(tr ' ' '\n' <<<"$names" | sed 's/$/ failure/')
      echo "$again"
    fi
  done
  awk '$2 == "failure"' <<<"$failed"
}

# What a failed program said of its failure, from the reports given: its failed functions with their places, a
# sanitizer's or QtTest's verdict and its totals. A long run's output shows its start and end only; these lines
# at the end say why a program failed without its whole output.
failure_lines() {
  local names=$1
  shift
  awk -v names=" $names " '
    /<testcase name="/ {
      match($0, /name="[^"]*"/)
      name = substr($0, RSTART + 6, RLENGTH - 7)
      shown = index(names, " " name " ") && $0 ~ /status="fail"/
      count = 0
      if (shown) print "-- " name " (" FILENAME ")"
    }
    shown && count < 40 && /^([[:space:]]*<system-out>)?(FAIL!|QFATAL|Totals: )|Loc: \[|ERROR: [A-Za-z]+Sanitizer|SUMMARY: |runtime error|Received signal/ {
      line = $0
      gsub(/&lt;/, "<", line); gsub(/&gt;/, ">", line); gsub(/&quot;/, "\"", line); gsub(/&apos;/, "\047", line)
      sub(/^[[:space:]]*<system-out>/, "", line)
      gsub(/&amp;/, "\\&", line)
      print "   " line
      count++
    }
  ' "$@"
}

status=0
timed suite run_suite || status=$?
failed=
[ "$status" = 0 ] || failed=$(failed_programs "$scratch"/*.xml 2>/dev/null || true)
if [ -n "$failed" ] && [ "$sanitize" = 1 ]; then
  failed=$(judge_again "$failed")
  [ -n "$failed" ] || status=0
fi
# The last line names what failed, whichever of the suite's queues ran it, so that the end of a long output
# says it.
if [ "$status" = 0 ]; then
  summary "suite: every program passed"
elif [ -n "$failed" ]; then
  names=$(cut -d' ' -f1 <<<"$failed" | sort -u | paste -sd' ')
  echo "== $phase suite: why they failed"
  failure_lines "$names" "$scratch"/*.xml $(ls "$scratch"/again/*.xml 2>/dev/null) || true
  summary "suite: FAILED: $names"
else
  summary "suite: FAILED, though its reports name no program (see above)"
fi
exit "$status"
