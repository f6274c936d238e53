#!/usr/bin/env bash
# The fuzz runs take no memory per input run: one input run many times through a target, with the sanitizer
# options the runs have (the environment of scripts/fuzz.sh), leaves the process no larger than a few runs
# do. An hour's fuzzing may run millions of inputs: a kilobyte kept for each ends it at the memory limit on
# no input's fault, as the sanitizer's table of allocation stacks once did.
#   QUILLO_FUZZ_BUILD_DIR=<fuzz build> bash fuzz/memoryPerInput.sh
set -euo pipefail
source "$(dirname "$0")/../scripts/fuzz.sh"
environment
# Memory freed waits in the sanitizer's quarantine (256 MiB), which would fill during the runs and hide
# what they keep; a small one shows it.
export ASAN_OPTIONS=$ASAN_OPTIONS:quarantine_size_mb=1

# The search goes through Qt and SQLite, which allocate on every input in code built without frame pointers.
program=$(binary KeywordSearch)
input=$top/fuzz/corpus/KeywordSearch/unicode
# The most the many runs may add: a few MiB for the allocator's caches. Whole stacks added 34 MiB over the
# 40,000 inputs here.
few_runs=1000
many_runs=41000
allowed_growth_mb=6

# Without libFuzzer's leak check: it runs now and then, and its scan of the heap alone adds 15 MiB to the peak.
peak_mb() {
  "$program" -runs="$1" -detect_leaks=0 -print_final_stats=1 "$input" 2>&1 | sed -n 's/^stat::peak_rss_mb: *//p'
}

few=$(peak_mb "$few_runs") || true
many=$(peak_mb "$many_runs") || true
echo "peak resident memory: $few MiB after $few_runs runs, $many MiB after $many_runs"
if [ -z "$few" ] || [ -z "$many" ]; then
  echo "the target did not run to its end" >&2
  exit 1
fi
if [ $((many - few)) -gt "$allowed_growth_mb" ]; then
  echo "the runs kept $((many - few)) MiB for $((many_runs - few_runs)) inputs (at most $allowed_growth_mb allowed)" >&2
  exit 1
fi
