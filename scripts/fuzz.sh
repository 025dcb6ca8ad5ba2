#!/usr/bin/env bash
# Fuzzes the image decoders for a bounded time: builds the libFuzzer target with clang in its own
# build directory, writes seed files from the test fixtures and searches from them and from what
# earlier runs kept (build/fuzz/corpus). A crash, leak, sanitizer report, slow input or runaway
# memory fails the run; the input that did it is left in build/fuzz/ and named in the output.
# TESSEL_FUZZ_SECONDS sets the time (default 60; 0 skips fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${TESSEL_FUZZ_SECONDS:-60}"
[[ "$seconds" == 0 ]] && exit 0
scripts/setup.sh

build=build/fuzz
mkdir -p build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTESSEL_FUZZ=ON \
  -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_PROGRAMS=OFF -DTESSEL_WERROR=ON \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target tessel_image_fuzz tessel_image_seeds >"$build.build.log" 2>&1 \
  || { cat "$build.build.log"; exit 1; }

seeds="$build/seeds"
corpus="$build/corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
"$build/tessel_image_seeds" "$seeds"

echo "Fuzzing the image decoders for ${seconds} s." >&2
export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# -timeout: no input may take this long (the decoders bound their work by the file's size);
# -rss_limit_mb also caps any single allocation.
"$build/tessel_image_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
  -dict=fuzz/image.dict -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds"
