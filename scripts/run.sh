#!/usr/bin/env bash
# Installs what is missing, builds the optimised program incrementally and starts it.
# Usage: scripts/run.sh [input-file or any program options]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$ROOT/scripts/setup-deps.sh"
BUILD="$ROOT/build-run"
if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ -DVG_BUILD_TESTS=OFF
fi
cmake --build "$BUILD" --target varnok-gui
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: starting VARNOK-GUI in a virtual X server (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1600x1200x24" "$BUILD/varnok-gui" "$@"
fi
exec "$BUILD/varnok-gui" "$@"
