#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test under a virtual X server with Mesa's llvmpipe
# software OpenGL, so the drawing tests read back real pixels on any machine. Then fuzzes the
# image decoders for a minute (TESSEL_FUZZ_SECONDS=0 leaves that out).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build/asan
mkdir -p build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON -DTESSEL_WERROR=ON \
  >"$build.configure.log" 2>&1 || { mkdir -p build; cat "$build.configure.log"; exit 1; }
cmake --build "$build"

export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# intercept_tls_get_addr=0: the leak checker's record of the thread-local blocks of libraries
# loaded at run time (the OpenGL driver's) can hold a stale range on this C library, and walking it
# crashes the checker at exit ("Tracer caught signal 11") after a test has passed.
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0
# The tests have no desktop session; without this, SDL's attempt to reach the session bus leaves
# an allocation inside libdbus that the leak checker would report at every exit.
export DBUS_SESSION_BUS_ADDRESS=disabled:
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -noreset: the server would otherwise reset whenever its last client leaves, and a test that
# connects during that reset dies with a broken pipe.
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"

# Then the image decoders under the fuzzer for a short, fixed time (scripts/fuzz.sh).
scripts/fuzz.sh
