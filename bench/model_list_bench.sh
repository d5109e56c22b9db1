#!/usr/bin/env bash
# The model list of one product with 10, 1,000 and 10,000 models, headless against the local content
# service, every model naming one of two pictures. Per size: the time from the click on the product
# to the model list shown (whole run with the click, less a run that stops at the home panel, less
# the product panel's own step measured with 10 models), and the picture requests the service saw.
# Goals: at most 50 ms to the list for 10,000 models, and one request per distinct picture.
#   bench/model_list_bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIXLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target fixlane fixlane-content-service fixlane-pack -j8 >/dev/null
bin=build/bench
work=$(mktemp -d)
trap 'kill "$service" 2>/dev/null || true; rm -rf "$work"' EXIT

"$bin/tools/fixlane-pack" samples "$work/root" >/dev/null
catalogue() { # models
  printf '{"ProductList":[{"ProductName":"Bench","ProductDisplayName":"Bench","ProductIndex":0,'
  printf '"isFactorAvaiable":false,"isCategoryAvailable":false,"IsActive":true,"CategoryList":[],"FactorList":[],"ModelList":['
  for m in $(seq 0 $(($1 - 1))); do
    [ "$m" -gt 0 ] && printf ','
    printf '{"ModelName":"M %d","ModelDisplayName":"Model %d","ModelID":%d,"IsActive":true,' "$m" "$m" "$m"
    printf '"ModelImageName":"BenchPic_%d","ModelPositionImageName":"BenchPos_%d","ModelToolsGroupName":"",' $((m % 2)) $((m % 2))
    printf '"IsTypeAvaiable":false,"typeIndex":0,"AdditionalTxt":"","ModelTypeList":[],"languageAvailableIDList":[0]}'
  done
  printf ']}],"appVersionModule":{"andoridVersion":"1.5.4","iOSVersion":"1.5.4","andoridStoreLink":"","iOsStroreLink":""}}'
}
pic=$(ls "$work/root/bucket/ProductImgage/"*.png | head -n 1)
for p in BenchPic_0 BenchPic_1 BenchPos_0 BenchPos_1; do cp "$pic" "$work/root/bucket/ProductImgage/$p.png"; done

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
C=MainScene/Canvas
printf 'wait shown %s/HomeScreenPanel 60\nquit\n' "$C" >"$work/home.script"
printf 'wait shown %s/WelcomePanel 60\nclick %s/WelcomePanel/Body/TermsAndConditionBut\nclick %s/TermsAndConditionsPanel/Body/Iagree\nwait shown %s/HomeScreenPanel 5\n' "$C" "$C" "$C" "$C" >"$work/accept.script"
cat >"$work/list.script" <<S
wait shown $C/HomeScreenPanel 60
click $C/HomeScreenPanel/Body/ChooseSystem_But
wait shown $C/ProductPanel 5
click $C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_0/productBut
wait shown $C/ModelSelectionPanel 60
quit
S
app() { "$bin/src/desktop/fixlane" --headless --script "$1" --data-dir "$work/data" --settings "$work/settings.json" >"$work/app.log" 2>&1; }
now() { date +%s%N; }
run_ms() { # script -> mean ms over the runs, pictures removed before each so every run fetches them
  local total=0
  for _ in $(seq 1 "$runs"); do
    rm -rf "$work/data/SupportFiles" 2>/dev/null || true
    local t0 t1
    t0=$(now); app "$1"; t1=$(now)
    total=$((total + t1 - t0))
  done
  echo $((total / runs / 1000000))
}

declare -A list_ms
for n in 10 1000 10000; do
  catalogue "$n" >"$work/root/bucket/ProductsData_v1.5.4.json"
  rm -rf "$work/data"
  app "$work/accept.script"
  home=$(run_ms "$work/home.script")
  : >"$work/service.log.mark"
  lines_before=$(wc -l <"$work/service.log")
  list=$(run_ms "$work/list.script")
  gets=$(tail -n +$((lines_before + 1)) "$work/service.log" | grep -c 'GET /bucket/ProductImgage/Bench' || true)
  list_ms[$n]=$((list - home))
  echo "models: $n  launch to home ${home} ms, launch to the model list ${list} ms," \
    "picture requests over $runs runs: $gets (distinct pictures: $((n < 2 ? n : 2)) per run)"
  last_gets=$gets
done
step=$((list_ms[10000] - list_ms[10]))
echo "goal model-list-10000: +${step} ms vs the 10-model list = +${step} ms (target +50 ms) $([ "$step" -le 50 ] && echo met || echo missed)"
per_run=$((last_gets / runs))
echo "goal model-list-requests: ${per_run} vs 2 = $((per_run - 2)) more (target 0 more) $([ "$per_run" -le 2 ] && echo met || echo missed)"
