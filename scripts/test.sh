#!/usr/bin/env bash
# Installs what is missing, then builds incrementally and runs every test in two
# builds: the sanitizer build (clang with AddressSanitizer and UndefinedBehaviorSanitizer,
# which also runs the fuzz targets briefly) and the optimised g++ build that users run.
# Arguments go to both ctest runs; VG_TEST_JOBS limits the parallel jobs (default: all
# cores).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/setup-deps.sh"
JOBS="${VG_TEST_JOBS:-$(nproc)}"
SANITIZER_BUILD="${VG_TEST_BUILD_DIR:-$ROOT/build-test}"
RELEASE_BUILD="${VG_RELEASE_TEST_BUILD_DIR:-$ROOT/build-release}"

if [ ! -f "$SANITIZER_BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$SANITIZER_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DVG_SANITIZE=ON
fi
if [ ! -f "$RELEASE_BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$RELEASE_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DVG_BUILD_TESTS=ON -DVG_BUILD_BENCH=OFF
fi

status=0
echo "== Sanitizer build (clang): $SANITIZER_BUILD"
cmake --build "$SANITIZER_BUILD" -j "$JOBS"
(cd "$SANITIZER_BUILD" && ctest --output-on-failure -j "$JOBS" "$@") || status=1
echo "== Optimised build (g++): $RELEASE_BUILD"
cmake --build "$RELEASE_BUILD" -j "$JOBS"
(cd "$RELEASE_BUILD" && ctest --output-on-failure -j "$JOBS" "$@") || status=1
exit $status
