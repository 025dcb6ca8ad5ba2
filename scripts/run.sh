#!/usr/bin/env bash
# Builds the fly-through program when needed and runs it; arguments go to the program (see
# --help). Without a display it runs under Xvfb (scripts/launch.sh): when the arguments give
# neither --frames nor --bench it flies the first 30 frames of its scripted course
# (--demo --frames 30), and when they give neither --screenshot nor --bench the last frame goes to
# build/screenshot.png.
set -euo pipefail
source "$(dirname "$0")/launch.sh"
target=tessel_flythrough
program_override="${TESSEL_FLYTHROUGH:-}"
frame_options="--frames --bench"
shot_options="--screenshot --bench"
windowless=""
default_frames=(--demo --frames 30)
screenshot="$(cd "$(dirname "$0")/.." && pwd)/build/screenshot.png"
launch "$@"
