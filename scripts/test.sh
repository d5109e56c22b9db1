#!/usr/bin/env bash
# Installs the test, benchmark and fuzzing toolchains, builds the development tree (Debug, ASan +
# UBSan) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test bench fuzz
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev "$@"

# Every fuzz harness once over its checked-in corpus, where clang is there to build them.
if command -v clang++-14 >/dev/null; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz
  ctest --preset fuzz
fi
