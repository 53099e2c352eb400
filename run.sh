#!/usr/bin/env bash
# Builds kestrovar and its demo data tree, then runs the engine on the demo area.
# Under a display it opens a window and stays until Ctrl-C, "quit" at the console or closing
# the window. Without one it runs offscreen: the demo takes its scripted tour through the
# area, quits, and leaves its logs (render.log, errors.log, demo.log) in build/demo.
# Extra arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh build
cd build/demo
exec ../bin/kestrovar -map demo "$@"
