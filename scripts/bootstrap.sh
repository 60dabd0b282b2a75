#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Velmarox needs.
# Safe to run again: apt-get is only called when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git ca-certificates
  # core libraries
  nlohmann-json3-dev libfyaml-dev libsqlite3-dev sqlite3 zlib1g-dev libbz2-dev liblzma-dev libzstd-dev
  libbrotli-dev libssl-dev
  # devices
  libsdl2-dev libsndfile1-dev
  # the desktop speech service the app talks to (its own SSIP client; no client library)
  speech-dispatcher
  # the synthesizer module: without it the desktop speech service has only its dummy voice
  speech-dispatcher-espeak-ng
  # shell
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang clang-tidy clang-format clang-16 libclang-rt-16-dev
  xvfb xauth x11-utils dbus dbus-x11 at-spi2-core webkit2gtk-driver
  libgl1-mesa-dri fonts-noto-cjk fonts-dejavu-core
  zip unzip p7zip-full zstd python3 sox lame espeak-ng libao-common
)

missing=()
# A machine may carry its own Node.js (with npm bundled); Debian's npm would clash with it.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
