#!/usr/bin/env bash
# Fuzzes the image decoders and the B3D and glTF model loaders for a bounded time: builds the
# libFuzzer targets with clang in their own build directory, writes seed files (images from the
# test fixtures, models from the project's B3D and glTF writers) and searches from them and from
# what earlier runs kept (build/fuzz/corpus, build/fuzz/b3d_corpus, build/fuzz/gltf_corpus). A
# crash, leak, sanitizer report, slow input or runaway memory fails the run; the input that did it
# is left in build/fuzz/ and named in the output. TESSEL_FUZZ_SECONDS sets the whole time, shared
# by the three targets (default 60; 0 skips fuzzing).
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
cmake --build "$build" --target tessel_image_fuzz tessel_image_seeds tessel_b3d_fuzz \
  tessel_b3d_seeds tessel_gltf_fuzz tessel_gltf_seeds >"$build.build.log" 2>&1 || { cat "$build.build.log"; exit 1; }

# Each target gets a third of the time (at least a second).
image_seconds=$(( (seconds + 2) / 3 ))
model_seconds=$(( (seconds - image_seconds + 1) / 2 ))
(( model_seconds < 1 )) && model_seconds=1
gltf_seconds=$(( seconds - image_seconds - model_seconds ))
(( gltf_seconds < 1 )) && gltf_seconds=1

export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

seeds="$build/seeds"
corpus="$build/corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
"$build/tessel_image_seeds" "$seeds"
echo "Fuzzing the image decoders for ${image_seconds} s." >&2
# -timeout: no input may take this long (the decoders bound their work by the file's size);
# -rss_limit_mb also caps any single allocation.
"$build/tessel_image_fuzz" -max_total_time="$image_seconds" -timeout=20 -rss_limit_mb=2048 \
  -dict=fuzz/image.dict -print_final_stats=1 -artifact_prefix="$build/" "$corpus" "$seeds"

model_seeds="$build/b3d_seeds"
model_corpus="$build/b3d_corpus"
rm -rf "$model_seeds"
mkdir -p "$model_seeds" "$model_corpus"
"$build/tessel_b3d_seeds" "$model_seeds"
echo "Fuzzing the B3D model loader for ${model_seconds} s." >&2
# The loader bounds what it allocates and does by the file's size, so the same limits hold.
"$build/tessel_b3d_fuzz" -max_total_time="$model_seconds" -timeout=20 -rss_limit_mb=2048 \
  -dict=fuzz/b3d.dict -print_final_stats=1 -artifact_prefix="$build/b3d-" "$model_corpus" \
  "$model_seeds"

gltf_seeds="$build/gltf_seeds"
gltf_corpus="$build/gltf_corpus"
rm -rf "$gltf_seeds"
mkdir -p "$gltf_seeds" "$gltf_corpus"
"$build/tessel_gltf_seeds" "$gltf_seeds"
echo "Fuzzing the glTF model loader for ${gltf_seconds} s." >&2
# The same limits. The target writes each input to a file in gltf_inputs, where the seeds' external
# buffers are put beside it.
rm -rf "$build/gltf_inputs"
TESSEL_GLTF_FUZZ_DIR="$build/gltf_inputs" TESSEL_GLTF_FUZZ_BUFFERS="$gltf_seeds" "$build/tessel_gltf_fuzz" -max_total_time="$gltf_seconds" \
  -timeout=20 -rss_limit_mb=2048 -dict=fuzz/gltf.dict -print_final_stats=1 \
  -artifact_prefix="$build/gltf-" "$gltf_corpus" "$gltf_seeds"
