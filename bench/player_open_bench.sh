#!/usr/bin/env bash
# Builds an optimised tree (build/bench) and runs the model opening benchmark.
#   bench/player_open_bench.sh [--rounds 15]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIXLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target player_open_bench -j4
exec build/bench/bench/player_open_bench "$@"
