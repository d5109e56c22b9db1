#!/usr/bin/env bash
# Fuzzes every harness for SECONDS (default 60) each and prints, per harness, executions per
# second, coverage, corpus size and any crash with the file that reproduces it.
#
#   bench/fuzz.sh [SECONDS] [HARNESS...]
#
# The fuzz tree (clang 14, ASan + UBSan, the "fuzz" preset) is built first. Each harness starts
# from its checked-in corpus plus what earlier runs found (build/fuzz/work/<harness>); crashes land
# in build/fuzz/crashes/. Replay one with build/fuzz/fuzz/fuzz_<harness> <file>, make it a fixture
# of the ordinary tests (and a file in fuzz/corpus/<harness>/) before mending it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
command -v clang++-14 >/dev/null || { echo "bench/fuzz.sh: clang++-14 is not installed (scripts/setup.sh installs it)"; exit 2; }
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do harnesses+=("$(basename "$f" _fuzz.cpp)"); done
fi
mkdir -p build/fuzz/work build/fuzz/crashes build/fuzz/logs
printf '%-12s %10s %8s %8s %10s  %s\n' harness exec/s cov ft corpus result
status=0
for h in "${harnesses[@]}"; do
  work="build/fuzz/work/$h"
  mkdir -p "$work"
  args=(-max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -malloc_limit_mb=256
        -artifact_prefix="build/fuzz/crashes/$h-")
  [ -f "fuzz/dict/$h.dict" ] && args+=(-dict="fuzz/dict/$h.dict")
  log="build/fuzz/logs/$h.log"
  if "build/fuzz/fuzz/fuzz_$h" "${args[@]}" "$work" "fuzz/corpus/$h" >"$log" 2>&1; then
    result="no crash"
  else
    result="CRASH: $(grep -o 'Test unit written to [^ ]*' "$log" | tail -1 | sed 's/Test unit written to //')"
    status=1
  fi
  execs=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\/[^ ]*\).*/\1/p' <<<"$last")
  printf '%-12s %10s %8s %8s %10s  %s\n' "$h" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$result"
done
exit $status
