#!/usr/bin/env bash
# Builds an optimised tree (build/bench) and runs the module data parse benchmark.
#   bench/content_moduledata_bench.sh [--rounds 15]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIXLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target content_moduledata_bench -j6
exec build/bench/bench/content_moduledata_bench "$@"
