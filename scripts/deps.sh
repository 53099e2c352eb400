#!/usr/bin/env bash
# scripts/deps.sh [run|all]: installs what a fresh Debian 12 machine lacks.
#   run  what building and running the program and its demo needs (./run.sh)
#   all  that, plus the tests, the sanitizer and fuzz builds and the benchmarks (the default)
set -euo pipefail
run_packages=(cmake ninja-build g++ ccache pkg-config libsdl2-dev libopenal-dev libvorbis-dev
              libgl-dev libegl-dev libgl1-mesa-dri)
# liblua5.4-dev, libluajit-5.1-dev and libbullet-dev are only the benchmarks' yardsticks: the
# engine builds without them and the benchmarks then leave their columns out.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev liblua5.4-dev libluajit-5.1-dev
               libbullet-dev clang libclang-rt-14-dev)
case "${1:-all}" in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: scripts/deps.sh [run|all]" >&2; exit 2 ;;
esac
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
