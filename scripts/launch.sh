# Sourced by run.sh, view.sh and demo.sh: builds one of the project's programs when needed and runs
# it in the directory the script was started from, so relative file names mean what the user
# expects.
#
# Where no display exists the program runs under a virtual X server, and such a run must end by
# itself: unless the arguments give one of `frame_options`, `default_frames` are added; unless they
# give one of `shot_options`, the last frame goes to `screenshot`. The programs print the path of a
# screenshot once they have written it, so what is reported is what happened.
#
# The caller sets, then calls `launch "$@"`:
#   target            CMake target and executable name
#   program_override  a program built elsewhere (the tests run the scripts with their own build)
#   frame_options     options that make a run end by itself (space-separated)
#   shot_options      options that take care of the picture
#   windowless        options that need no window (besides --help)
#   default_frames    array of arguments added when no frame option is given
#   screenshot        where the last frame goes when no shot option is given

launch() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  "$root/scripts/setup.sh"

  mkdir -p "$root/build"
  local program
  if [[ -n "${program_override:-}" ]]; then
    program="$program_override"
  else
    local build="$root/build/release"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >"$build.configure.log" 2>&1 \
      || { cat "$build.configure.log"; exit 1; }
    cmake --build "$build" --target "$target" >"$build.build.log" 2>&1 \
      || { cat "$build.build.log"; exit 1; }
    program="$build/$target"
  fi

  local has_display=0 given_frames=0 given_shot=0 direct=0 arg
  [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && has_display=1
  for arg in "$@"; do
    [[ " $frame_options " == *" $arg "* ]] && given_frames=1
    [[ " $shot_options " == *" $arg "* ]] && given_shot=1
    [[ " ${windowless:-} --help -h " == *" $arg "* ]] && direct=1
  done

  if (( has_display || direct )); then
    exec "$program" "$@"
  fi

  local args=()
  (( given_frames )) || args+=("${default_frames[@]}")
  if (( ! given_shot )); then
    # A picture left by an earlier run must not pass for this run's.
    rm -f "$screenshot"
    args+=(--screenshot "$screenshot")
  fi
  args+=("$@")
  local shown
  printf -v shown ' %q' "${args[@]}"
  echo "No display found: running $target$shown under Xvfb (software OpenGL)." >&2
  LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$program" "${args[@]}"
}
