#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test kestrovar.
set -euo pipefail
# liblua5.4-dev, libluajit-5.1-dev and libbullet-dev are only the benchmarks' yardsticks: the
# engine builds without them and the benchmarks then leave their columns out.
packages=(cmake ninja-build g++ ccache pkg-config libsdl2-dev libopenal-dev libvorbis-dev
          libgl-dev libegl-dev libgl1-mesa-dri libgtest-dev libgmock-dev libbenchmark-dev
          liblua5.4-dev libluajit-5.1-dev libbullet-dev clang libclang-rt-14-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
