#!/usr/bin/env bash
# The end of scripts/test.sh names the programs that failed, whichever of the suite's queues ran them, and a
# sanitized run judges a leak report again with whole stacks. Runs the script on trees of its own whose
# "programs" are shell commands: one that fails among the others at the lower priority, while the real-time
# queues, whose reports come last, pass (the lines above the last give its failed function); and in a sanitized tree a leak that only the stacks taken by frame
# pointers report, beside one the slow unwinder's stacks report again.
#   suiteSummary.sh <source root>
set -euo pipefail
top=$1
# The runs here are no phase of a CI run: their lines stay out of its summary.
unset QUILLO_TIMINGS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
expect() {
  local what=$1 ok=$2
  if [ "$ok" = 0 ]; then
    echo "FAIL: $what"
    failures=$((failures + 1))
  else
    echo "PASS: $what"
  fi
}

passes='echo "Totals: 1 passed, 0 failed, 0 skipped"'
mkdir -p "$work/plain"
cat >"$work/plain/CTestTestfile.cmake" <<TREE
add_test(recordsAlone sh -c [[$passes]])
set_tests_properties(recordsAlone PROPERTIES LABELS realtime)
add_test(recordsApart sh -c [[$passes]])
set_tests_properties(recordsApart PROPERTIES LABELS "realtime;apart")
add_test(passes sh -c [[$passes]])
add_test(fails sh -c [[echo "FAIL!  : TestFails::something()"; echo "Totals: 0 passed, 1 failed, 0 skipped"; exit 1]])
TREE
status=0
QUILLO_BUILD_DIR=$work/plain bash "$top/scripts/test.sh" --suite-only >"$work/plain.log" 2>&1 || status=$?
last=$(tail -n 1 "$work/plain.log")
echo "plain tree's last line: $last"
expect "the plain run fails" "$([ "$status" != 0 ] && echo 1 || echo 0)"
expect "its last line names the failed program, and only it" \
  "$([ "$last" = "== plain suite: FAILED: fails" ] && echo 1 || echo 0)"
why=$(sed -n '/^== plain suite: why they failed$/,$p' "$work/plain.log")
expect "the lines above it give the failed program's failed function, and no other program's" \
  "$([[ $why == *"-- fails ("* && $why == *"FAIL!  : TestFails::something()"* && $why != *"-- passes"* ]] && echo 1 || echo 0)"

# A leak report and every function passed, as a sanitized program ends with one.
leak='echo "Totals: 2 passed, 0 failed, 0 skipped"; echo "==1==ERROR: LeakSanitizer: detected memory leaks"; exit 23'
mkdir -p "$work/tree-sanitize"
cat >"$work/tree-sanitize/CTestTestfile.cmake" <<TREE
add_test(passes sh -c [[$passes]])
add_test(leaksThroughALibrary sh -c [[case \$ASAN_OPTIONS in *fast_unwind_on_malloc=0*) $passes ;; *) $leak ;; esac]])
add_test(leaksOfItsOwn sh -c [[$leak]])
TREE
status=0
QUILLO_BUILD_DIR=$work/tree bash "$top/scripts/test.sh" --sanitize --suite-only >"$work/sanitized.log" 2>&1 || status=$?
last=$(tail -n 1 "$work/sanitized.log")
echo "sanitized tree's last line: $last"
expect "the sanitized run fails" "$([ "$status" != 0 ] && echo 1 || echo 0)"
expect "its last line names the program whose leak whole stacks report too, and only it" \
  "$([ "$last" = "== sanitized suite: FAILED: leaksOfItsOwn" ] && echo 1 || echo 0)"
again=$(grep 'run again with whole stacks' "$work/sanitized.log" || true)
expect "the programs run again are named" \
  "$([[ $again == *leaksThroughALibrary* && $again == *leaksOfItsOwn* && $again != *passes* ]] && echo 1 || echo 0)"

if [ "$failures" != 0 ]; then
  echo "== the runs' output"
  cat "$work/plain.log" "$work/sanitized.log"
  exit 1
fi
