#!/usr/bin/env bash
# Builds the collision demo when needed and runs it. Arguments are passed to the demo (see
# --help). It runs in the directory this script was started from, so relative file names mean
# what the user expects.
#
# Where no display exists it runs under a virtual X server, and the run must end by itself: when
# the arguments give no --frames (and no --bench, which needs no window), it shows 60 frames (the
# player has landed and stands on the hills); when they give no --screenshot, the last frame goes
# to build/collision_demo.png. The demo prints the path of a screenshot once it has written it, so
# what is reported is what happened.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

mkdir -p "$root/build"
if [[ -n "${TESSEL_COLLISION_DEMO:-}" ]]; then
  # A demo built elsewhere (the tests run this script with their own build).
  program="$TESSEL_COLLISION_DEMO"
else
  build="$root/build/release"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1 \
    || { cat "$build.configure.log"; exit 1; }
  cmake --build "$build" --target tessel_collision_demo >"$build.build.log" 2>&1 \
    || { cat "$build.build.log"; exit 1; }
  program="$build/tessel_collision_demo"
fi

has_display=0
[[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && has_display=1
given_frames=0 given_screenshot=0 help=0 bench=0
for arg in "$@"; do
  case "$arg" in
    --frames) given_frames=1 ;;
    --screenshot) given_screenshot=1 ;;
    --help|-h) help=1 ;;
    --bench) bench=1 ;;
  esac
done

# Help and the bench need no window.
if (( has_display || help || bench )); then
  exec "$program" "$@"
fi

args=()
(( given_frames )) || args+=(--frames 60)
if (( ! given_screenshot )); then
  screenshot="$root/build/collision_demo.png"
  # A picture left by an earlier run must not pass for this run's.
  rm -f "$screenshot"
  args+=(--screenshot "$screenshot")
fi
args+=("$@")
printf -v shown ' %q' "${args[@]}"
echo "No display found: running tessel_collision_demo$shown under Xvfb (software OpenGL)." >&2
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$program" "${args[@]}"
