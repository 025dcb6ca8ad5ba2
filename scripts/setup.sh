#!/usr/bin/env bash
# Installs the Debian packages Tessel needs to build, test and run, when any is missing.
# Quiet and fast when everything is present: one dpkg query, no network.
set -euo pipefail

packages=(
  build-essential g++ cmake ninja-build pkg-config
  libsdl2-dev libglew-dev libglu1-mesa-dev libgl-dev
  libpng-dev zlib1g-dev libjpeg-dev libstb-dev
  libtinygltf-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri
  console-setup-linux
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "tessel setup: installing ${missing[*]}" >&2
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq >/dev/null
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
