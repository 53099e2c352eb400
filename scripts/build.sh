#!/usr/bin/env bash
# scripts/build.sh <build-folder> [cmake options...]: configure, then build.
# KESTRO_TARGETS, when set, names the targets to build (default: everything).
# Options given on a folder already configured are applied to it, so a folder first made by
# ./run.sh (no tests) is switched to the full build by ./test.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
jobs=${KESTRO_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ ! -f "$dir/build.ninja" ] || [ $# -gt 0 ]; then
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
fi
targets=()
for t in ${KESTRO_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
