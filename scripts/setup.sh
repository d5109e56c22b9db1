#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Safe to run again: it does nothing when all of them are present.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libsimdjson-dev libcurl4-openssl-dev libzip-dev libssl-dev
  # a second JSON reader, a baseline of the records benchmark
  rapidjson-dev
  libstb-dev libtinygltf-dev libcpp-httplib-dev libpng-dev libjpeg62-turbo-dev
  # the AR data set descriptions (XML)
  libexpat1-dev
  libsdl2-dev libsdl2-ttf-dev fonts-dejavu-core fonts-dejavu-extra
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  # the camera tracker: V4L2 webcams through FFmpeg, printed markers through OpenCV's ArUco module
  libavdevice-dev libopencv-dev libopencv-contrib-dev
  xvfb xauth openssl curl nginx-light xdg-utils
  # content service: event-driven HTTP and TLS, the analytics and mail store
  libboost1.81-dev libsqlite3-dev sqlite3
  # content service benchmark: HTTP load generator run beside nginx
  wrk
  # rendering: Cairo and Pango for the UI, OpenGL through libepoxy, EGL on Mesa for headless
  libcairo2-dev libpango1.0-dev libharfbuzz-dev libfontconfig-dev libepoxy-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libgbm-dev
  # e-mail address checks, the loopback SMTP server of the tests
  libpcre2-dev python3-aiosmtpd
  # the .NET peer for the saved-products file, the fuzzing toolchain
  mono-devel clang-14 libclang-rt-14-dev
)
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
