#!/usr/bin/env bash
# How much of one core the `fixlane` window uses while nothing happens, beside the goal of 2%.
# The window runs under Xvfb; CPU time comes from /proc/<pid>/stat over a measured stretch after a
# warm-up. The baseline, measured in the same run, is the same window kept running frames by a
# script (what a frame loop that never waits for events costs at least).
#   bench/desktop_idle.sh [--seconds 10] [--warmup 3] [--bin path/to/fixlane]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=10
warmup=3
bin=""
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    *) echo "usage: $0 [--seconds N] [--warmup N] [--bin FILE]" >&2; exit 2 ;;
  esac
done
if [ -z "$bin" ]; then
  cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIXLANE_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench --target fixlane -j6 >/dev/null
  bin=build/bench/src/desktop/fixlane
fi
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (scripts/setup.sh installs it)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb chooses a free display itself and writes its number.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 1 300); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
display=":$(head -n 1 "$work/display")"
echo '{}' >"$work/settings.json"

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# Runs the window with the given extra arguments; prints the percentage of one core it used over
# the measured stretch.
measure() {
  local data="$work/data-$RANDOM"
  DISPLAY=$display "$bin" --data-dir "$data" --settings "$work/settings.json" "$@" >"$work/app.log" 2>&1 &
  local pid=$!
  pids+=($pid)
  sleep "$warmup"
  kill -0 "$pid" 2>/dev/null || { cat "$work/app.log" >&2; echo "fixlane ended early" >&2; exit 1; }
  local t0 c0 t1 c1
  t0=$(date +%s.%N); c0=$(cpu_ticks "$pid")
  sleep "$seconds"
  t1=$(date +%s.%N); c1=$(cpu_ticks "$pid")
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
    'BEGIN { printf "%.2f", 100 * (c1 - c0) / hz / (t1 - t0) }'
}

idle=$(measure)
printf 'seconds %s\n' "$((warmup + seconds + 5))" >"$work/busy.txt"
busy=$(measure --script "$work/busy.txt")

echo "fixlane window under Xvfb, ${seconds} s measured after ${warmup} s"
printf '  idle window:               %6s %% of one core   (goal: under 2 %%)\n' "$idle"
printf '  baseline, frames running:  %6s %% of one core\n' "$busy"
awk -v i="$idle" -v b="$busy" 'BEGIN { if (b > 0) printf "  idle / baseline:           %6.3f\n", i / b }'
awk -v i="$idle" 'BEGIN { exit !(i < 2) }' && echo "  goal met" || echo "  goal NOT met"
