#!/usr/bin/env bash
# scripts/build.sh <build-folder> [cmake options...]: configure once, then build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
jobs=${KESTRO_JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
fi
cmake --build "$dir" -j "$jobs"
