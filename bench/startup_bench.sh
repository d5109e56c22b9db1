#!/usr/bin/env bash
# Whole-process time from launch to the home panel shown, headless, against the local content
# service with a catalogue of 2,000 models and a language file of 10 languages, printed beside the
# time curl takes to fetch the same two files in the same run. Goal: within 80 ms of curl.
#   bench/startup_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIXLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target fixlane fixlane-content-service fixlane-pack -j8 >/dev/null
bin=build/bench
work=$(mktemp -d)
trap 'kill "$service" 2>/dev/null || true; rm -rf "$work"' EXIT

# A root packed from the samples, then the catalogue and the language file replaced by large ones.
"$bin/tools/fixlane-pack" samples "$work/root" >/dev/null
{
  printf '{"ProductList":['
  for p in $(seq 0 19); do
    [ "$p" -gt 0 ] && printf ','
    printf '{"ProductName":"Bench Product %d","ProductDisplayName":"Bench Product %d","ProductIndex":%d,' "$p" "$p" "$p"
    printf '"isFactorAvaiable":true,"isCategoryAvailable":false,"IsActive":true,"CategoryList":[],"ModelList":[],'
    printf '"FactorList":[{"FactorName":"Tower","FactorDisplayName":"Tower","FactorIndex":0,"ModelList":['
    for m in $(seq 0 99); do
      [ "$m" -gt 0 ] && printf ','
      printf '{"ModelName":"M %d-%d","ModelDisplayName":"Model %d-%d","ModelID":%d,"IsActive":true,' "$p" "$m" "$p" "$m" $((p * 100 + m))
      printf '"ModelImageName":"Img_%d_%d","ModelPositionImageName":"Pos_%d_%d","ModelToolsGroupName":"",' "$p" "$m" "$p" "$m"
      printf '"IsTypeAvaiable":false,"typeIndex":0,"AdditionalTxt":"","ModelTypeList":[],"languageAvailableIDList":[0,1,2]}'
    done
    printf ']}]}'
  done
  printf '],"appVersionModule":{"andoridVersion":"1.5.4","iOSVersion":"1.5.4","andoridStoreLink":"","iOsStroreLink":""}}'
} >"$work/root/bucket/ProductsData_v1.5.4.json"
{
  printf '{"languageList":['
  for l in $(seq 0 9); do
    [ "$l" -gt 0 ] && printf ','
    printf '{"languageName":"Language %d","languageId":%d,"panelList":[' "$l" "$l"
    for b in $(seq 0 30); do
      [ "$b" -gt 0 ] && printf ','
      printf '{"panelName":"Block %d","panelID":%d,"panelDataList":["Title %d","Message %d","First %d","Second %d","Third %d"]}' \
        "$b" "$b" "$b" "$b" "$b" "$b" "$b"
    done
    printf ']}'
  done
  printf ']}'
} >"$work/root/lang/VornFixlane_3.json"

export FIXLANE_TOKEN_SALT=BenchSalt12345 FIXLANE_SERVICE_SECRET=bench-secret-0123456789
"$bin/service/fixlane-content-service" --root "$work/root" --port 0 >"$work/service.log" 2>&1 &
service=$!
base=""
for _ in $(seq 1 200); do
  base=$(sed -n 's/.*listening on \(http:[^ ]*\).*/\1/p' "$work/service.log" | head -n 1)
  [ -n "$base" ] && break
  sleep 0.05
done
base=${base%/}
cat >"$work/settings.json" <<JSON
{"storageBucketUrl": "$base/bucket/", "languageFileUrl": "$base/lang/", "welcomeVideoUrl": "$base/welcome/"}
JSON
printf 'wait shown MainScene/Canvas/HomeScreenPanel 60\nquit\n' >"$work/home.script"
printf 'wait shown MainScene/Canvas/WelcomePanel 60\nclick MainScene/Canvas/WelcomePanel/Body/TermsAndConditionBut\nclick MainScene/Canvas/TermsAndConditionsPanel/Body/Iagree\nwait shown MainScene/Canvas/HomeScreenPanel 5\n' >"$work/accept.script"
app() { "$bin/src/desktop/fixlane" --headless --script "$1" --data-dir "$work/data" --settings "$work/settings.json" >/dev/null 2>&1; }
app "$work/accept.script"  # accept the terms once, so every measured start goes to the home panel

now() { date +%s%N; }
total_app=0 total_curl=0
for _ in $(seq 1 "$runs"); do
  t0=$(now); app "$work/home.script"; t1=$(now)
  curl -sf "$base/lang/VornFixlane_3.json" -o /dev/null
  curl -sf "$base/bucket/ProductsData_v1.5.4.json" -o /dev/null
  t2=$(now)
  total_app=$((total_app + t1 - t0))
  total_curl=$((total_curl + t2 - t1))
done
app_ms=$((total_app / runs / 1000000))
curl_ms=$((total_curl / runs / 1000000))
size=$(stat -c %s "$work/root/bucket/ProductsData_v1.5.4.json")
echo "catalogue: 2000 models ($size bytes), language file: 10 languages; $runs runs"
echo "launch to home panel (headless): ${app_ms} ms"
echo "curl fetching the same two files: ${curl_ms} ms"
d=$((app_ms - curl_ms))
echo "goal start-to-home: ${app_ms} ms vs ${curl_ms} ms = +${d} ms (target +80 ms) $([ "$d" -le 80 ] && echo met || echo missed)"
