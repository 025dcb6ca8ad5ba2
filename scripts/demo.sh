#!/usr/bin/env bash
# Builds the collision demo when needed and runs it; arguments go to the demo (see --help).
# --bench needs no window. Otherwise, without a display it runs under Xvfb (scripts/launch.sh):
# when the arguments give no --frames it shows 60 frames (the player has landed and stands on the
# hills), and when they give no --screenshot the last frame goes to build/collision_demo.png.
set -euo pipefail
source "$(dirname "$0")/launch.sh"
target=tessel_collision_demo
program_override="${TESSEL_COLLISION_DEMO:-}"
frame_options="--frames"
shot_options="--screenshot"
windowless="--bench"
default_frames=(--frames 60)
screenshot="$(cd "$(dirname "$0")/.." && pwd)/build/collision_demo.png"
launch "$@"
