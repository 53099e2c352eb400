#!/usr/bin/env bash
# scripts/fuzz.sh [seconds per target] [parallel runs] [target...]
# Builds the libFuzzer targets (clang, build-fuzz/) and runs each for the given time (default
# 30 s), a few at a time (default 2), from its seed corpus plus the corpus kept from earlier
# runs in build-fuzz/corpus/<target>/. Inputs that crash, leak, hang (10 s) or take too much
# memory land in build-fuzz/findings/<target>/ and make the script fail. Without target names
# every target runs. With FUZZ_RUNS set, each target runs that many inputs from a fixed seed
# instead of for a time, so a run gives the same result on every machine (what CI uses).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
parallel=${2:-2}
shift $(( $# > 2 ? 2 : $# ))
dir=$root/build-fuzz
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DKESTRO_FUZZ=ON -DKESTRO_TESTS=OFF \
    -DKESTRO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$dir"/bin/fuzz_*; do targets+=("${exe##*/fuzz_}"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TMPDIR=${TMPDIR:-$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)}

run_one() {
  local name=$1
  local corpus=$dir/corpus/$name findings=$dir/findings/$name
  local inputs=("$corpus" "$dir/fuzz-seeds/$name")
  [ -d "$root/fuzz/regressions/$name" ] && inputs+=("$root/fuzz/regressions/$name")
  [ -f "$dir/fuzz-seeds/$name.dict" ] && inputs+=("-dict=$dir/fuzz-seeds/$name.dict")
  mkdir -p "$corpus" "$findings"
  local budget=(-max_total_time="$seconds")
  [ -n "${FUZZ_RUNS:-}" ] && budget=(-runs="$FUZZ_RUNS" -seed=1)
  "$dir/bin/fuzz_$name" "${inputs[@]}" \
    "${budget[@]}" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 \
    -artifact_prefix="$findings/" -print_final_stats=1 >"$dir/findings/$name.log" 2>&1
}

mkdir -p "$dir/findings"
# Each run writes its own exit status beside its log as it ends, and the results are read from
# those files by target name: a process id can be taken again by a later process once its run
# has ended and been reaped, so waiting on saved ids could give one target another's result.
status_of() { echo "$dir/findings/$1.status"; }
for name in "${targets[@]}"; do rm -f "$(status_of "$name")"; done
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do sleep 1; done
  ( rc=0; run_one "$name" || rc=$?; echo "$rc" >"$(status_of "$name")" ) &
done
wait
failed=()
for name in "${targets[@]}"; do
  log=$dir/findings/$name.log
  rc=$(cat "$(status_of "$name")" 2>/dev/null || echo missing)
  if [ "$rc" = 0 ]; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "fuzz $name: clean, $runs runs"
  else
    echo "fuzz $name: FINDING (see $log and $dir/findings/$name/)"
    grep -m3 -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | sed 's/^/  /' || true
    failed+=("$name")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz findings in: ${failed[*]}"; exit 1; }
