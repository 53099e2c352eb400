#!/usr/bin/env bash
# Builds kestrovar and its demo data tree, then runs the engine on the demo area.
# Under a display it opens a window and stays until Ctrl-C, "quit" at the console or closing
# the window. Without one it runs offscreen: the demo takes its scripted tour through the
# area, quits, and leaves its logs (render.log, errors.log, demo.log) in build/demo.
# Only what running needs is installed and built: the program, its audio drivers, the music
# decoder, the demo's game library and data. ./test.sh builds and installs the rest.
# Extra arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh run
options=()
# A first build folder is made without the tests and benchmarks; one that ./test.sh made
# keeps its settings.
[ -f build/CMakeCache.txt ] || options=(-DKESTRO_TESTS=OFF -DKESTRO_BENCH=OFF)
KESTRO_TARGETS="kestrovar brisola mirrane quillon demo" scripts/build.sh build "${options[@]}"
cd build/demo
exec ../bin/kestrovar -map demo "$@"
