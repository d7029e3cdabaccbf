#!/usr/bin/env bash
# Installs what is missing, checks that the changed lines follow .clang-format, then
# builds incrementally and runs every test in two builds: the sanitizer build (clang
# with AddressSanitizer and UndefinedBehaviorSanitizer, which also runs the fuzz targets
# briefly) and the optimised g++ build that users run. Arguments go to both ctest runs;
# VG_TEST_JOBS limits the parallel jobs (default: all cores).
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

# The C and C++ lines changed since the commit in .clang-format-base (from which on new
# code follows the style) must come out of clang-format-14 unchanged. A checkout without
# that history (a tarball, a shallow clone) cannot tell which lines changed: skipped.
check_format() {
  local base merge_base out rc=0
  base="$(tr -d '[:space:]' < "$ROOT/.clang-format-base" 2>/dev/null || true)"
  if [ -z "$base" ]; then
    echo "Format check skipped: .clang-format-base names no base commit."
    return 0
  fi
  if ! git -C "$ROOT" rev-parse --git-dir >/dev/null 2>&1; then
    echo "Format check skipped: $ROOT is not a git checkout, so the changed lines are unknown."
    return 0
  fi
  if ! git -C "$ROOT" cat-file -e "$base^{commit}" 2>/dev/null \
     || ! merge_base="$(git -C "$ROOT" merge-base HEAD "$base" 2>/dev/null)"; then
    echo "Format check skipped: the checkout's history lacks commit $base (shallow clone?)."
    return 0
  fi
  # This version exits 0 whether or not it has changes to show: read what it says.
  out="$(cd "$ROOT" && git clang-format-14 --binary clang-format-14 \
         --extensions c,h,cc,cpp,cxx,hpp --diff "$merge_base" 2>&1)" || rc=$?
  if [ "$rc" -eq 0 ] && { [ "$out" = "no modified files to format" ] \
                          || [ "$out" = "clang-format did not modify any files" ]; }; then
    echo "Format check: the lines changed since ${merge_base:0:7} follow .clang-format."
    return 0
  fi
  printf '%s\n' "$out"
  echo "Format check failed: lines changed since ${merge_base:0:7} do not follow .clang-format" \
       "(run 'git clang-format-14 ${merge_base:0:7}' and commit the result)." >&2
  return 1
}

status=0
echo "== Format of the changed lines"
check_format || status=1
echo "== Sanitizer build (clang): $SANITIZER_BUILD"
cmake --build "$SANITIZER_BUILD" -j "$JOBS"
(cd "$SANITIZER_BUILD" && ctest --output-on-failure -j "$JOBS" "$@") || status=1
echo "== Optimised build (g++): $RELEASE_BUILD"
cmake --build "$RELEASE_BUILD" -j "$JOBS"
(cd "$RELEASE_BUILD" && ctest --output-on-failure -j "$JOBS" "$@") || status=1
exit $status
