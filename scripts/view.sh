#!/usr/bin/env bash
# Builds the model viewer when needed and runs it; arguments go to the viewer (see --help): a
# model file to show (B3D, .gltf or .glb), or none for the sample model. Without a display it runs
# under Xvfb (scripts/launch.sh): when the arguments give no --frames it shows 16 frames (the
# sample's sideways bend at its widest), and when they give no --screenshot the last frame goes
# to build/model_viewer.png.
set -euo pipefail
source "$(dirname "$0")/launch.sh"
target=tessel_model_viewer
program_override="${TESSEL_MODEL_VIEWER:-}"
frame_options="--frames"
shot_options="--screenshot"
windowless=""
default_frames=(--frames 16)
screenshot="$(cd "$(dirname "$0")/.." && pwd)/build/model_viewer.png"
launch "$@"
