#!/usr/bin/env bash
# Builds kestrovar and its demo data tree, then runs the engine on it.
# Without a display it runs offscreen; Ctrl-C (or "quit" at the console) ends it in order.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh build
cd build/demo
exec ../bin/kestrovar "$@"
