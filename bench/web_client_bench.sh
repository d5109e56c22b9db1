#!/usr/bin/env bash
# Builds an optimised tree (build/bench) and runs the web client benchmark.
#   bench/web_client_bench.sh [--requests 300] [--rounds 3] [--size 24576]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIXLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target fixlane-content-service web_client_bench -j6
exec build/bench/bench/web_client_bench "$@"
