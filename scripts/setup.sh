#!/usr/bin/env bash
# Installs the Debian packages Fixlane needs. Safe to run again: it does nothing when all of them
# are present.
#
#   scripts/setup.sh                  build and run the app, the content service and the packer
#   scripts/setup.sh test bench fuzz  also the toolchains of the tests, the benchmarks and the fuzz
#                                     harnesses (scripts/test.sh asks for these)
set -euo pipefail

# Building and running.
run=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libsimdjson-dev libcurl4-openssl-dev libzip-dev libssl-dev
  libstb-dev libtinygltf-dev libpng-dev libjpeg62-turbo-dev
  # the AR data set descriptions (XML)
  libexpat1-dev
  libsdl2-dev
  # the window asks the X server for the display's DPI when SDL has none
  libx11-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  # the camera tracker: V4L2 webcams through FFmpeg, printed markers through OpenCV's ArUco module
  libavdevice-dev libopencv-dev libopencv-contrib-dev
  # the app opens web and mail links with the desktop's handler
  xdg-utils
  # the packer draws pictures with DejaVu and makes the sample clips with ffmpeg
  fonts-dejavu-core ffmpeg
  # content service: event-driven HTTP and TLS, the analytics and mail store (SQLite, or PostgreSQL
  # through libpq when replicas share one)
  libboost1.81-dev libsqlite3-dev libpq-dev
  # rendering: Cairo and Pango for the UI, OpenGL through libepoxy, EGL on Mesa for headless
  libcairo2-dev libpango1.0-dev libharfbuzz-dev libfontconfig-dev libepoxy-dev
  libegl-dev libegl-mesa0 libgl1-mesa-dri
  # e-mail address checks
  libpcre2-dev
  # the demo's local mail sink (scripts/run.sh), also the tests' loopback SMTP server
  python3-aiosmtpd
)
# The tests: GoogleTest, loopback HTTP servers, certificates, the window under Xvfb, the loopback
# SMTP server, the .NET peer of the saved-products file, the .deb packages (dpkg-shlibdeps), the
# PostgreSQL server that service replicas share (initdb and pg_ctl in a temporary folder), and a
# Chinese/Japanese/Korean and an Arabic face the app falls back to beside its own DejaVu.
test=(
  libgtest-dev libgmock-dev libcpp-httplib-dev
  openssl xvfb xauth mono-devel dpkg-dev postgresql
  fonts-wqy-microhei fonts-kacst
)
# The benchmarks: Google Benchmark, nginx and wrk side by side with the service, curl as a client.
bench=(
  libbenchmark-dev libcpp-httplib-dev nginx-light wrk curl
  # a second JSON reader, a baseline of the records benchmark
  rapidjson-dev
)
# The libFuzzer harnesses.
fuzz=(
  clang-14 libclang-rt-14-dev
)

packages=("${run[@]}")
for group in "$@"; do
  case "$group" in
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    *) echo "scripts/setup.sh: unknown group '$group' (known: test bench fuzz)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
