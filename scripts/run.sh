#!/usr/bin/env bash
# Builds Fixlane, packs the sample content, starts a local mail sink and the bundled content service
# on free loopback ports, writes a settings file that points the app at them, and opens the app.
# Both stop when the app quits. Arguments are passed on to `fixlane` (for example --headless
# --script FILE).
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

pids=()
stop_all() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT

# Waits until LOG (written by process PID) has a line "listening on ADDRESS" and prints ADDRESS.
listening_address() {
  local log=$1 pid=$2 name=$3 address=""
  for _ in $(seq 1 200); do
    address=$(sed -n 's/.*listening on \([^ ]*\).*/\1/p' "$log" | head -n 1)
    [ -n "$address" ] && { echo "$address"; return 0; }
    kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; echo "$name did not start" >&2; return 1; }
    sleep 0.05
  done
  echo "$name did not report its address" >&2
  return 1
}

# The assistance form's requests go through the service's mail relay to this mailbox file.
mailbox="$demo/mailbox"
mail_log="$demo/mail-sink.log"
: >"$mail_log"
/usr/bin/python3 scripts/mail-sink.py "$mailbox" >"$mail_log" 2>&1 &
pids+=($!)
smtp=$(listening_address "$mail_log" "${pids[-1]}" "the mail sink")
export FIXLANE_ASSISTANCE_MAILBOX=${FIXLANE_ASSISTANCE_MAILBOX:-assistance@fixlane.test}
export FIXLANE_SMTP_SERVER=${smtp%:*} FIXLANE_SMTP_PORT=${smtp##*:} FIXLANE_SMTP_SECURITY=none

log="$demo/service.log"
: >"$log"
"$bin/service/fixlane-content-service" --root "$demo/root" --port 0 >"$log" 2>&1 &
pids+=($!)
base=$(listening_address "$log" "${pids[-1]}" "the content service")
base=${base%/}

settings="$demo/settings.json"
cat >"$settings" <<JSON
{
  "storageBucketUrl": "$base/bucket/",
  "tokenServiceUrl": "$base/token/",
  "languageFileUrl": "$base/lang/",
  "clipHostUrl": "$base/clips/",
  "welcomeVideoUrl": "$base/welcome/",
  "analyticsCollectorUrl": "$base/analytics/events",
  "assistanceRequestUrl": "$base/support/assistance",
  "supportMailAddress": "$FIXLANE_ASSISTANCE_MAILBOX",
  "privacyPolicyUrl": "$base/bucket/privacy-policy.html",
  "caFile": "",
  "logLevel": "info",
  "connectTimeoutSeconds": 30,
  "stallTimeoutSeconds": 60,
  "videoMaxPictureSize": "4096x4096",
  "camera": "",
  "cameraCalibration": "",
  "cameraFieldOfView": 60
}
JSON

echo "content service at $base (log: $log); assistance mail goes to $mailbox"
"$bin/src/desktop/fixlane" --settings "$settings" --data-dir "$demo/data" "$@"
