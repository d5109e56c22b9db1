#!/usr/bin/env bash
# Builds the release tree and runs the content service benchmark beside nginx; prints, asserts nothing.
#   bench/service_bench.sh [--cores 0,1] [--seconds 5] [--big-mib 128] [--exchange-clients 8] [--kills N]
# --kills N also runs the analytics crash test with N random kills (needs the dev tree's test_service).
set -euo pipefail
cd "$(dirname "$0")/.."
kills=0
args=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--kills" ]; then kills="$2"; shift 2; else args+=("$1"); shift; fi
done
cmake --preset release >/dev/null
cmake --build --preset release --target fixlane-content-service service_bench -j6
ulimit -n 20000 2>/dev/null || true
build/release/bench/service_bench "${args[@]}"
if [ "$kills" -gt 0 ]; then
  if [ -x build/dev/tests/test_service ]; then
    echo
    echo "analytics store: $kills random kills under eight posters"
    FIXLANE_ANALYTICS_KILLS="$kills" build/dev/tests/test_service \
      --gtest_filter='AnalyticsDurabilityTest.AcknowledgedBatchesSurviveRandomKills' | tail -3
  else
    echo "(no build/dev/tests/test_service for the kill test: build the dev preset first)"
  fi
fi
