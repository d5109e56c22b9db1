#!/usr/bin/env bash
# A 200 MiB content package: download, extract and open by the real app (headless), beside curl
# fetching the same three files plus unzip of the archive, in the same run and against the same
# local content service; and the app's peak memory during the download beside its peak when it
# only starts and shows the home panel. Goals: at most 1.1x the curl + unzip time, and at most
# 64 MiB more memory than idle. Prints, asserts nothing.
#   bench/download_bench.sh [BUNDLE_MIB]
#
# The curl baseline reads the three files from a static route of the same service: the app goes
# through the token exchange and signed URLs first, which costs milliseconds on loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-200}
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DFIXLANE_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench --target fixlane fixlane-content-service fixlane-pack -j8 >/dev/null
bin=build/bench
work=$(mktemp -d)
trap 'kill "$service" 2>/dev/null || true; rm -rf "$work"' EXIT

"$bin/tools/fixlane-pack" samples "$work/root" >/dev/null
# The sample server CS 220 gets a bundle of BUNDLE_MIB MiB (its module scene plus a stored asset of
# random bytes) and an archive whose data set is a tenth of that.
python3 - "$work/root/content" "$mib" <<'PY'
import json, os, sys, zipfile
content, mib = sys.argv[1], int(sys.argv[2])
bundle = os.path.join(content, "A-CS220_1.corvex")
with zipfile.ZipFile(bundle) as z:
    entries = {n: z.read(n) for n in z.namelist()}
manifest = json.loads(entries["manifest.json"])
manifest.setdefault("assets", []).append({"path": "data/bench.bin", "kind": "data"})
entries["manifest.json"] = json.dumps(manifest).encode()
with zipfile.ZipFile(bundle, "w", zipfile.ZIP_STORED) as z:
    for name, data in entries.items():
        z.writestr(name, data)
    with z.open("data/bench.bin", "w", force_zip64=True) as f:
        for _ in range(mib):
            f.write(os.urandom(1 << 20))
archive = os.path.join(content, "CS220_1.zip")
with zipfile.ZipFile(archive) as z:
    entries = {n: z.read(n) for n in z.namelist()}
with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in entries.items():
        z.writestr(name, data)
    z.writestr("CS220/CS220_Bench.dat", os.urandom(max(1, mib // 10) << 20))
PY
mkdir -p "$work/root/bucket/bench"
for f in A-CS220_1.corvex CS220_1.zip CS220_1.json; do ln "$work/root/content/$f" "$work/root/bucket/bench/$f"; done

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
{"storageBucketUrl": "$base/bucket/", "tokenServiceUrl": "$base/token/", "languageFileUrl": "$base/lang/",
 "clipHostUrl": "$base/clips/", "welcomeVideoUrl": "$base/welcome/", "tokenSalt": "$FIXLANE_TOKEN_SALT"}
JSON
C=MainScene/Canvas
cat >"$work/accept.script" <<S
wait shown $C/WelcomePanel 60
click $C/WelcomePanel/Body/TermsAndConditionBut
click $C/TermsAndConditionsPanel/Body/Iagree
wait shown $C/HomeScreenPanel 5
S
echo "wait shown $C/HomeScreenPanel 60" >"$work/home.script"
cat >"$work/download.script" <<S
wait shown $C/HomeScreenPanel 60
click $C/HomeScreenPanel/Body/ChooseSystem_But
wait shown $C/ProductPanel 5
click $C/ProductPanel/Body/ProductScroll/Viewport/Content/ProductTile_2/productBut
wait shown $C/ModelSelectionPanel 5
click $C/ModelSelectionPanel/Body/ModelScroll/Viewport/Content/ModelTile_0
click $C/ModelSelectionPanel/Body/ProceedBut
wait shown $C/ServiceTagPanel 5
type $C/ServiceTagPanel/Body/TagBox/tagInputField abc1234
click $C/ServiceTagPanel/Body/LookUPBut
wait shown $C/ServiceTagPanel/DownloadPopUp 5
click $C/ServiceTagPanel/DownloadPopUp/Card/Buttons/YesBut
wait shown BundleUIScene/Canvas/ProcedurePanel 600
S
app() { # script, data dir -> "seconds peak-KiB"
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$bin/src/desktop/fixlane" --headless --script "$1" \
    --data-dir "$2" --settings "$work/settings.json" >"$work/app.log" 2>&1
  cat "$work/time.txt"
}
app "$work/accept.script" "$work/data" >/dev/null
read -r idle_s idle_kib < <(app "$work/home.script" "$work/data")
read -r dl_s dl_kib < <(app "$work/download.script" "$work/data")
grep -q "is complete; opening it" "$work/app.log" || { echo "the download did not complete:"; tail -20 "$work/app.log"; exit 1; }

now() { date +%s%N; }
t0=$(now)
for f in CS220_1.json CS220_1.zip A-CS220_1.corvex; do curl -sf "$base/bucket/bench/$f" -o "$work/curl-$f"; done
unzip -q -o "$work/curl-CS220_1.zip" -d "$work/unzipped"
t1=$(now)
base_s=$(awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.2f", ns / 1e9 }')
app_s=$(awk -v a="$dl_s" -v b="$idle_s" 'BEGIN { printf "%.2f", a - b }')
echo "package: bundle ${mib} MiB, archive $(( $(stat -c %s "$work/root/content/CS220_1.zip") >> 20 )) MiB"
echo "app: download + extract + open ${app_s} s (whole run ${dl_s} s less a start-to-home run ${idle_s} s)"
echo "curl of the three files + unzip: ${base_s} s"
echo "peak memory: download $((dl_kib / 1024)) MiB, start to home $((idle_kib / 1024)) MiB"
awk -v a="$app_s" -v b="$base_s" 'BEGIN { r = a / b;
  printf "goal download-unpack-open: %.2f s vs %.2f s = %.2f (target 1.1) %s\n", a, b, r, r <= 1.1 ? "met" : "missed" }'
awk -v d="$dl_kib" -v i="$idle_kib" 'BEGIN { g = (d - i) / 1024;
  printf "goal download-peak-memory: %d MiB vs %d MiB = +%d MiB (target +64 MiB) %s\n", d / 1024, i / 1024, g,
    g <= 64 ? "met" : "missed" }'
