#!/usr/bin/env bash
# Builds the fly-through program when needed and runs it. Arguments are passed to the program
# (see --help). Where no display exists it runs under a virtual X server for a fixed number of
# frames and writes a screenshot, printing where.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build/release
mkdir -p build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target tessel_flythrough >"$build.build.log" 2>&1 \
  || { cat "$build.build.log"; exit 1; }
program="$PWD/$build/tessel_flythrough"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program" "$@"
fi

screenshot="$PWD/build/screenshot.png"
echo "No display found: running 30 frames under Xvfb (software OpenGL)." >&2
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  "$program" --frames 30 --screenshot "$screenshot" "$@"
echo "Screenshot of the last frame: $screenshot"
