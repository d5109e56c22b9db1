#!/usr/bin/env bash
# Builds Fixlane, packs the sample content, starts the bundled content service on a free loopback
# port, writes a settings file that points the app at it, and opens the app. The service stops when
# the app quits. Arguments are passed on to `fixlane` (for example --headless --script FILE).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target fixlane fixlane-content-service fixlane-pack

bin=build/release
demo=${FIXLANE_DEMO_DIR:-build/demo}
mkdir -p "$demo/data"
"$bin/tools/fixlane-pack" samples "$demo/root"

# The salt and the server secret are shared by this app and this service only; made fresh per run
# unless given, and passed through the environment (never written into the settings files).
random() { LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c "$1"; }
export FIXLANE_TOKEN_SALT=${FIXLANE_TOKEN_SALT:-$(random 14)}
export FIXLANE_SERVICE_SECRET=${FIXLANE_SERVICE_SECRET:-$(random 40)}

log="$demo/service.log"
: >"$log"
"$bin/service/fixlane-content-service" --root "$demo/root" --port 0 >"$log" 2>&1 &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true' EXIT

base=""
for _ in $(seq 1 200); do
  base=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$log" | head -n 1)
  [ -n "$base" ] && break
  kill -0 "$service" 2>/dev/null || { cat "$log" >&2; echo "the content service did not start" >&2; exit 1; }
  sleep 0.05
done
[ -n "$base" ] || { echo "the content service did not report its address" >&2; exit 1; }
base=${base%/}

settings="$demo/settings.json"
cat >"$settings" <<JSON
{
  "storageBucketUrl": "$base/bucket/",
  "tokenServiceUrl": "$base/token/",
  "languageFileUrl": "$base/lang/",
  "clipHostUrl": "$base/clips/",
  "welcomeVideoUrl": "$base/welcome/",
  "analyticsCollectorUrl": "$base/analytics/events"
}
JSON

echo "content service at $base (log: $log)"
"$bin/src/desktop/fixlane" --settings "$settings" --data-dir "$demo/data" "$@"
