#!/usr/bin/env bash
# The renderer's costs beside their baselines, with the CPU count pinned by taskset: the home
# panel on one core, the 100,000-triangle module scene on 2 and on 4 cores, then the idle window.
# Medians of repeated runs; prints, asserts nothing.
#   bench/desktop_render_bench.sh [--reps 10] [--skip-idle]
set -euo pipefail
cd "$(dirname "$0")/.."
reps=10
idle=1
while [ $# -gt 0 ]; do
  case "$1" in
    --reps) reps=$2; shift 2 ;;
    --skip-idle) idle=0; shift ;;
    *) echo "usage: $0 [--reps N] [--skip-idle]" >&2; exit 2 ;;
  esac
done
cmake --preset release >/dev/null
cmake --build --preset release -j6 --target desktop_render_bench fixlane >/dev/null
bin=build/release/bench/desktop_render_bench
args=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true)

echo "== home panel, 1 core"
taskset -c 0 "$bin" --benchmark_filter='BM_Home' "${args[@]}" 2>&1 | grep -E '^home|median'
for cores in 0-1 0-3; do
  echo "== module scene, cores $cores"
  taskset -c "$cores" "$bin" --benchmark_filter='BM_Module' "${args[@]}" 2>&1 | grep -E '^module|median'
done
if [ "$idle" = 1 ]; then
  echo "== idle window"
  bench/desktop_idle.sh --bin build/release/src/desktop/fixlane
fi
