#!/usr/bin/env bash
# Builds an optimised tree (build/bench) and runs the content service benchmark.
#   bench/service_bench.sh [--cores 0,1] [--seconds 3] [--clients 8]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIXLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target fixlane-content-service service_bench -j8
exec build/bench/bench/service_bench "$@"
