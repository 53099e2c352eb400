#!/usr/bin/env bash
# Builds kestrovar and runs it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh build
if [ ! -x build/bin/kestrovar ]; then
  echo "kestrovar: the engine libraries and tests are built (build/), but the program has no entry point yet."
  exit 1
fi
exec build/bin/kestrovar "$@"
