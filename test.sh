#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, then the unit tests and the long
# session of the demo again under AddressSanitizer and UndefinedBehaviorSanitizer. Both builds
# treat a warning as an error.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/check_includes.sh
jobs=${KESTRO_JOBS:-$(nproc 2>/dev/null || echo 2)}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}

scripts/build.sh build -DKESTRO_TESTS=ON -DKESTRO_BENCH=ON -DKESTRO_WERROR=ON
(cd build && ctest --output-on-failure -j "$jobs")
# The unit tests once more in one process, in a shuffled order, so that a test leaning on what
# an earlier one left behind shows. The seed is fixed so that a run repeats; KESTRO_SHUFFLE_SEED
# picks another order.
(cd build && bin/unit_tests --gtest_shuffle --gtest_random_seed="${KESTRO_SHUFFLE_SEED:-26}" --gtest_brief=1)

scripts/build.sh build-asan -DKESTRO_WERROR=ON -DKESTRO_SANITIZE=ON -DKESTRO_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
# Full unwinding on malloc lets the leak suppressions see through the graphics drivers.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0 \
   LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1 \
   ctest --output-on-failure -j "$jobs" -LE 'e2e|soak')
# The real program through a long played session of the demo (label soak): it fails on any
# sanitizer report, a leak the suppressions do not name, or memory an area reload does not
# give back. The test sets its programs' sanitizer options itself.
(cd build-asan && ctest --output-on-failure -j "$jobs" -L soak)
