#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only those that are missing), then
# configures and builds the given build directory (only the targets KESTRANO_BUILD_TARGETS names, when
# set).
#   scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6test6 libgl-dev libfontconfig-dev
  libcurl4-openssl-dev libssl-dev libicu-dev libpcre2-dev nlohmann-json3-dev libcpp-httplib-dev libsqlite3-dev
  libcli11-dev
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  xvfb xauth x11-utils xdotool libx11-dev libxcb1-dev fonts-wqy-microhei fonts-dejavu-core imagemagick
  curl aria2 openssl
  desktop-file-utils appstream man-db bash-completion file
)

scripts/install-packages.sh "${packages[@]}"

build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for target in ${KESTRANO_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
