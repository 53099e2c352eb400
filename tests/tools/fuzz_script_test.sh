#!/usr/bin/env bash
# Checks that scripts/fuzz.sh gives every target its own result: a target whose run fails
# fails the script and is named, clean ones are reported clean, whatever order the runs end
# in and however many processes come and go meanwhile. The script runs on a copy of itself in
# a temporary tree whose "fuzz targets" are small stand-ins and whose cmake does nothing.
# Usage: fuzz_script_test.sh <path of scripts/fuzz.sh>
set -euo pipefail
script=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/scripts" "$work/root/build-fuzz/bin" "$work/path"
cp "$script" "$work/root/scripts/fuzz.sh"
touch "$work/root/build-fuzz/build.ninja"
printf '#!/bin/sh\nexit 0\n' >"$work/path/cmake"
chmod +x "$work/path/cmake"

# fake <name> <seconds> <status>: a target that runs a while, churns a few processes (so that
# process ids move on) and ends with the status.
fake() {
  cat >"$work/root/build-fuzz/bin/fuzz_$1" <<TARGET
#!/bin/sh
for i in 1 2 3 4 5; do /bin/true; done
sleep $2
echo "stat::number_of_executed_units: 7"
exit $3
TARGET
  chmod +x "$work/root/build-fuzz/bin/fuzz_$1"
}

failures=0
# expect <parallel> <expected status> <expected line>... : runs every target, compares.
expect() {
  local parallel=$1 want=$2 status=0 out
  shift 2
  out=$(PATH="$work/path:$PATH" "$work/root/scripts/fuzz.sh" 1 "$parallel" 2>&1) || status=$?
  local line
  for line in "$@"; do
    if ! grep -qxF -- "$line" <<<"$out"; then
      echo "missing line: $line"; echo "$out"; failures=$((failures + 1))
    fi
  done
  if [ $(( status != 0 )) -ne "$want" ]; then
    echo "exit status $status, expected $( [ "$want" = 1 ] && echo failure || echo success )"; echo "$out"
    failures=$((failures + 1))
  fi
}

# A finding that ends first, while the clean runs go on after it.
rm -f "$work/root/build-fuzz/bin/"fuzz_*
fake early 0 1; fake slow1 1 0; fake slow2 1 0
expect 3 1 "fuzz early: FINDING (see $work/root/build-fuzz/findings/early.log and $work/root/build-fuzz/findings/early/)" \
  "fuzz slow1: clean, 7 runs" "fuzz slow2: clean, 7 runs" "fuzz findings in: early"
# A finding that ends last, after many short clean runs came and went one at a time.
rm -f "$work/root/build-fuzz/bin/"fuzz_*
for n in 1 2 3 4 5 6 7 8; do fake "quick$n" 0 0; done
fake zlate 1 77
expect 2 1 "fuzz quick1: clean, 7 runs" "fuzz quick8: clean, 7 runs" "fuzz findings in: zlate"
# Crashes (a signal's status) among clean runs, one run at a time.
rm -f "$work/root/build-fuzz/bin/"fuzz_*
fake a 0 0; fake b 0 134; fake c 0 0
expect 1 1 "fuzz a: clean, 7 runs" "fuzz c: clean, 7 runs" "fuzz findings in: b"
# All clean: the script succeeds, and no result of the earlier passes lingers.
rm -f "$work/root/build-fuzz/bin/"fuzz_*
fake a 0 0; fake b 0 0
expect 2 0 "fuzz a: clean, 7 runs" "fuzz b: clean, 7 runs"

[ "$failures" -eq 0 ] && echo "fuzz.sh: every target's result is its own"
exit "$failures"
