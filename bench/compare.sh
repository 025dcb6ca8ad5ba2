#!/usr/bin/env bash
# The fly-through against a peer engine, like for like: tessel_flythrough records its scripted
# course once (--record), then for each round Tessel flies it, the peer replays it and the floor
# (tessel_floor flythrough: the same triangles and states drawn by bare OpenGL) draws it, one after
# the other in an order that rotates from round to round, under Xvfb with Mesa's software OpenGL.
# Prints per round the medians of the whole frame and the star re-facing, the copies drawn per
# frame, and the ratios Tessel / peer and Tessel / floor.
#
#   bench/compare.sh [--frames N] [--rounds R] [--size WxH]...
#   bench/compare.sh --models [--rounds R] [--loads N] [--model-frames M]
#
# Defaults: 300 frames, 3 rounds, 1920x1080; --size may be given more than once (e.g. --size
# 640x360 --size 1920x1080). Installs the peer's development package when it is missing.
# --models compares the model workloads instead (see the models block below): B3D loading
# (N loads, default 21) and skinning 100 animated copies (M frames, default 200).
#
#   bench/compare.sh --collision [--rounds R]
#
# Instead of the fly-through: picking and collisions on a 1,000,000-triangle height field.
# tessel_workloads writes the height field, the pick rays and a walker's moves once; then for each
# round Tessel (tessel_workloads collision) and the peer (peer_collision) run them, alternately
# first, and the medians of the tree build (and its first build), one pick and one slide are
# printed with the ratios: build Tessel / peer, picks and slides per second Tessel / peer. Then
# round 1 in full and how closely the two agree.
#
#   bench/compare.sh --gltf [--rounds R] [--loads N] [--model-frames M]
#
# glTF loading against a model importer (assimp, bench/peer/peer_gltf): tessel_models writes the
# loading benchmark's tube (100,000 vertices, 60 bones) as a binary glTF with the project's glTF
# writer; per round Tessel (LoadAnimMesh) and the importer read it N times each (default 21),
# alternately first; printed are the medians and the ratio Tessel / importer, then how far apart
# the two put the sampled vertices at the sampled keys, and Tessel's skinning time per vertex for
# the same animated model loaded from B3D and from glTF (100 copies, M frames, default 200).
# Installs the importer's development package when it is missing.
#
#   bench/compare.sh --crowd [--rounds R] [--frames N]
#
# Many moving entities, drawn at 640x360 (bench/workloads/crowd.h): a, 10,000 copies of one cube
# turned every frame; b, 10,000 additive sprites; c, 1,000 cubes each with its own texture and
# colour; d, 1,000 chains of 10 cubes moved by their roots. tessel_crowd writes the textures once;
# then for each workload and round Tessel (tessel_crowd) and the peer (peer_crowd) run it, alternately
# first, and the medians of the whole frame (moving, drawing, showing) over N frames (default 300)
# after 10 warm-up frames are printed with the ratio Tessel / peer, then the median of the rounds
# and the entities each side drew in the last frame. For a and b the floor (tessel_floor: the same
# triangles and states drawn by bare OpenGL) runs once a round too, and Tessel / floor is printed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
frames=300
rounds=3
sizes=()
models=0
loads=21
model_frames=200
collision=0
gltf=0
crowd=0
while [ $# -gt 0 ]; do
  case "$1" in
    --frames) frames="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --size) sizes+=("$2"); shift 2 ;;
    --models) models=1; shift ;;
    --loads) loads="$2"; shift 2 ;;
    --model-frames) model_frames="$2"; shift 2 ;;
    --collision) collision=1; shift ;;
    --gltf) gltf=1; shift ;;
    --crowd) crowd=1; shift ;;
    -h|--help) sed -n '2,45p' "$0"; exit 0 ;;
    *) echo "compare.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(1920x1080)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
build="$root/build/release"

# ---- glTF loading against a model importer (--gltf) ----
if (( gltf )); then
  [ -e /usr/include/assimp/Importer.hpp ] || $sudo apt-get install -y libassimp-dev
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_PEER=ON > /dev/null
  cmake --build "$build" --target tessel_models peer_gltf
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  "$build/tessel_models" generate "$work" > /dev/null
  g_median() { awk -v what="$1" 'index($0, what) == 1 { for (i = 1; i < NF; ++i) if ($i == "median") { print $(i + 1); exit } }'; }
  echo
  echo "== glTF load: $(du -h "$work/load.glb" | cut -f1) .glb, $loads loads, $rounds rounds (Tessel first in odd rounds) =="
  printf '%-6s %11s %13s %7s\n' round "T load ms" "assimp ms" ratio
  t_loads=(); a_loads=()
  for ((r = 1; r <= rounds; ++r)); do
    # Skinning is timed once, after the rounds.
    t_run() { "$build/tessel_models" gltf "$work" --loads "$loads" --frames 1; }
    a_run() { "$build/bench/peer/peer_gltf" "$work/load.glb" --loads "$loads"; }
    if (( r % 2 == 1 )); then t_out="$(t_run)"; a_out="$(a_run)"; else a_out="$(a_run)"; t_out="$(t_run)"; fi
    tl="$(g_median "gltf load" <<< "$t_out")"; al="$(g_median "gltf load" <<< "$a_out")"
    t_loads+=("$tl"); a_loads+=("$al")
    printf '%-6s %11s %13s %7.2f\n' "$r" "$tl" "$al" "$(awk -v a="$tl" -v b="$al" 'BEGIN { print a / b }')"
  done
  med() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  tm="$(med "${t_loads[@]}")"; am="$(med "${a_loads[@]}")"
  printf '%-6s %11s %13s %7.2f   (median of the rounds)\n' all "$tm" "$am" \
    "$(awk -v a="$tm" -v b="$am" 'BEGIN { print a / b }')"
  echo
  echo "Tessel:"; grep '^check load' <<< "$t_out" | sed 's/^/  /'
  echo "assimp:"; grep '^check load' <<< "$a_out" | sed 's/^/  /'
  tv="$(grep '^check load' <<< "$t_out" | awk '{ print $4 }')"
  av="$(grep '^check load' <<< "$a_out" | awk '{ print $4 }')"
  [ "$tv" = "$av" ] && echo "vertex counts agree: $tv" || echo "VERTEX COUNTS DIFFER: Tessel $tv, assimp $av"
  # Skinned positions, sample by sample: Tessel's lines beside assimp's.
  paste -d ' ' <(grep '^check vertex ring' <<< "$t_out") <(grep '^check vertex ring' <<< "$a_out") | awk '
    { n = NF / 2; d = sqrt(($(n - 2) - $(NF - 2)) ^ 2 + ($(n - 1) - $(NF - 1)) ^ 2 + ($n - $NF) ^ 2)
      if (d > worst) worst = d; ++count
      if (d > 1e-3) printf "  differ: %s | %s\n", substr($0, 1, index($0, " check") - 1), substr($0, index($0, " check") + 1) }
    END { printf "skinned positions: %d vertex-key samples, at most %.6f apart\n", count, worst }'
  echo "Tessel (round $rounds), sampled vertices in the file frame:"
  grep '^check vertex ring' <<< "$t_out" | sed 's/^/  /'
  echo
  echo "== skinning 100 copies of the same animated model, $model_frames frames, loaded from B3D and from glTF =="
  s_out="$("$build/tessel_models" gltf "$work" --loads 1 --frames "$model_frames")"
  grep -E '^(b3d:|gltf:|skin |check skin|check vertex:)' <<< "$s_out" | sed 's/^/  /'
  exit 0
fi

if [ ! -e /usr/include/irrlicht/irrlicht.h ]; then
  $sudo apt-get install -y libirrlicht-dev
fi

# ---- crowds of moving entities (--crowd) ----
if (( crowd )); then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_PEER=ON > /dev/null
  cmake --build "$build" --target tessel_crowd peer_crowd tessel_floor
  export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
  run() { xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$@" 2>/dev/null; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  "$build/tessel_crowd" generate "$work" > /dev/null
  c_median() { awk -v what="$1" 'index($0, what) == 1 { for (i = 1; i < NF; ++i) if ($i == "median") { print $(i + 1); exit } }'; }
  c_med() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  c_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  c_drawn() { awk '/^check/ { for (i = 1; i < NF; ++i) if ($i == "=") { print $(i + 1); exit } }'; }
  echo
  echo "== crowds at 640x360, $frames frames after 10 warm-up, $rounds rounds (Tessel first in odd rounds) =="
  printf '%-10s %-6s %12s %12s %7s
' workload round "T frame ms" "P frame ms" ratio
  summary=()
  for w in a b c d; do
    case "$w" in
      a) name="a cubes" ;; b) name="b sprites" ;; c) name="c states" ;; d) name="d chains" ;;
    esac
    t_frames=(); p_frames=(); f_frames=()
    for ((r = 1; r <= rounds; ++r)); do
      t_run() { run "$build/tessel_crowd" run "$w" "$work" --frames "$frames"; }
      p_run() { run "$build/bench/peer/peer_crowd" "$w" "$work" --frames "$frames"; }
      if (( r % 2 == 1 )); then t_out="$(t_run)"; p_out="$(p_run)"; else p_out="$(p_run)"; t_out="$(t_run)"; fi
      tf="$(c_median "whole frame" <<< "$t_out")"; pf="$(c_median "whole frame" <<< "$p_out")"
      t_frames+=("$tf"); p_frames+=("$pf")
      printf '%-10s %-6s %12s %12s %7s\n' "$name" "$r" "$tf" "$pf" "$(c_ratio "$tf" "$pf")"
      # The floor: the same triangles and states drawn by bare OpenGL (cubes and particles).
      if [ "$w" = a ] || [ "$w" = b ]; then
        f_frames+=("$(run "$build/tessel_floor" "$w" --frames "$frames" | c_median "floor")")
      fi
    done
    tm="$(c_med "${t_frames[@]}")"; pm="$(c_med "${p_frames[@]}")"
    printf '%-10s %-6s %12s %12s %7s   (median of the rounds)\n' "$name" all "$tm" "$pm" "$(c_ratio "$tm" "$pm")"
    if [ ${#f_frames[@]} -gt 0 ]; then
      fm="$(c_med "${f_frames[@]}")"
      printf '%-10s %-6s %12s %12s %7s   (the floor: rounds %s; Tessel / floor)\n' "$name" floor "$tm" "$fm" \
        "$(c_ratio "$tm" "$fm")" "${f_frames[*]}"
    fi
    summary+=("$(printf '%-10s %12s %12s %7s %10s %10s' "$name" "$tm" "$pm" "$(c_ratio "$tm" "$pm")" \
      "$(c_drawn <<< "$t_out")" "$(c_drawn <<< "$p_out")")")
  done
  echo
  echo "medians of the rounds, and the entities drawn in the last frame (triangles / triangles of one):"
  printf '%-10s %12s %12s %7s %10s %10s\n' workload "T frame ms" "P frame ms" ratio "T drawn" "P drawn"
  printf '%s\n' "${summary[@]}"
  exit 0
fi

# ---- picking and collisions (--collision) ----
if [ "$collision" -eq 1 ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_PEER=ON > /dev/null
  cmake --build "$build" --target tessel_workloads peer_collision
  workloads="$build/tessel_workloads"
  peer_coll="$build/bench/peer/peer_collision"
  cwork="$(mktemp -d)"
  trap 'rm -rf "$cwork"' EXIT
  "$workloads" generate "$cwork"
  # The value after word $2 (default "median") on the line starting with $1.
  figure() { awk -v what="$1" -v word="${2:-median}" 'index($0, what) == 1 { for (i = 1; i < NF; ++i) if ($i == word) { print $(i + 1); exit } }'; }
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
  echo
  echo "== picking and collisions, $rounds rounds (Tessel first in odd rounds, the peer in even) =="
  echo "   build: median of 5 (a rebuild) and the first build; ratios Tessel time / peer time"
  echo "   pick, slide: medians per ray and per move; ratios Tessel per second / peer per second"
  printf '%-6s %10s %10s %6s %10s %10s %6s %10s %10s %7s %10s %10s %7s\n' round "T build ms" \
    "P build ms" "ratio" "T first ms" "P first ms" "ratio" "T pick us" "P pick us" "ratio" \
    "T slide us" "P slide us" "ratio"
  for ((r = 1; r <= rounds; ++r)); do
    # The first round also writes every hit and position, to compare them afterwards.
    t_args=(); p_args=()
    if (( r == 1 )); then t_args=(--dump "$cwork/tessel.txt"); p_args=(--dump "$cwork/peer.txt"); fi
    if (( r % 2 == 1 )); then
      t_out="$("$workloads" collision "$cwork" "${t_args[@]}")"
      p_out="$("$peer_coll" "$cwork" "${p_args[@]}")"
    else
      p_out="$("$peer_coll" "$cwork" "${p_args[@]}")"
      t_out="$("$workloads" collision "$cwork" "${t_args[@]}")"
    fi
    (( r == 1 )) && { t_first="$t_out"; p_first="$p_out"; }
    tb="$(figure "tree build" <<< "$t_out")"; pb="$(figure "tree build" <<< "$p_out")"
    tf="$(figure "tree build" first <<< "$t_out")"; pf="$(figure "tree build" first <<< "$p_out")"
    tp="$(figure "pick ray" <<< "$t_out")"; pp="$(figure "pick ray" <<< "$p_out")"
    ts="$(figure "slide " <<< "$t_out")"; ps="$(figure "slide " <<< "$p_out")"
    printf '%-6s %10s %10s %6s %10s %10s %6s %10s %10s %7s %10s %10s %7s\n' "$r" "$tb" "$pb" \
      "$(ratio "$tb" "$pb")" "$tf" "$pf" "$(ratio "$tf" "$pf")" "$tp" "$pp" "$(ratio "$pp" "$tp")" \
      "$ts" "$ps" "$(ratio "$ps" "$ts")"
  done
  echo
  echo "round 1 in full, Tessel then the peer:"
  echo "$t_first"
  echo "$p_first"
  # Hit points ray by ray; the walkers only start alike (each slides its own way, then their paths
  # part), so their positions are compared over the first moves.
  paste -d ' ' <(grep '^ray' "$cwork/tessel.txt") <(grep '^ray' "$cwork/peer.txt") | awk '
    $2 == "miss" || $6 == "miss" { if ($2 != $6) ++differ; next }
    { d = sqrt(($2 - $6) ^ 2 + ($3 - $7) ^ 2 + ($4 - $8) ^ 2); if (d > worst) worst = d; ++both }
    END { printf "picks: %d hit on both sides, %d hit on one side only, hit points at most %.6f apart\n", both, differ, worst }'
  paste -d ' ' <(grep '^move' "$cwork/tessel.txt") <(grep '^move' "$cwork/peer.txt") | awk '
    { d = sqrt(($2 - $6) ^ 2 + ($3 - $7) ^ 2 + ($4 - $8) ^ 2); if (d > worst) worst = d }
    NR == 100 { printf "slides: positions after each of the first 100 moves at most %.6f apart\n", worst; exit }'
  exit 0
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESSEL_PEER=ON > /dev/null

# ---- models: B3D load and skinning 100 animated copies, the same files for both engines ----
# tessel_models writes the files once (the project's B3D writer); per round both programs load
# load.b3d N times and skin 100 looping copies of skin.b3d for M frames, Tessel first in odd
# rounds. Printed: the medians, Tessel / peer, and the check lines of the last round. The peer's
# scene manager skins every node twice a frame (animating, then rendering it), so its
# "skin direct" figure, one pose and skin per node and frame called directly, is compared too.
if (( models )); then
  cmake --build "$build" --target tessel_models peer_models
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  "$build/tessel_models" generate "$work" > /dev/null
  m_median() { awk -v what="$1" 'index($0, what) == 1 { for (i = 1; i < NF; ++i) if ($i == "median") { print $(i + 1); exit } }'; }
  ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
  echo
  echo "== models: $loads loads, $model_frames frames, $rounds rounds (Tessel first in odd rounds) =="
  printf '%-6s %11s %11s %7s %11s %11s %7s %13s %7s\n' round "T load ms" "P load ms" ratio \
    "T skin ms" "P skin ms" ratio "P direct ms" ratio
  for ((r = 1; r <= rounds; ++r)); do
    t_run() { "$build/tessel_models" models "$work" --loads "$loads" --frames "$model_frames"; }
    p_run() { "$build/bench/peer/peer_models" "$work" --loads "$loads" --frames "$model_frames" 2>/dev/null; }
    if (( r % 2 == 1 )); then t_out="$(t_run)"; p_out="$(p_run)"; else p_out="$(p_run)"; t_out="$(t_run)"; fi
    tl="$(m_median "b3d load" <<< "$t_out")"; pl="$(m_median "b3d load" <<< "$p_out")"
    ts="$(m_median "skin 100 copies" <<< "$t_out")"; ps="$(m_median "skin 100 copies" <<< "$p_out")"
    pd="$(m_median "skin direct 100" <<< "$p_out")"
    printf '%-6s %11s %11s %7.2f %11s %11s %7.2f %13s %7.2f\n' "$r" "$tl" "$pl" "$(ratio "$tl" "$pl")" \
      "$ts" "$ps" "$(ratio "$ts" "$ps")" "$pd" "$(ratio "$ts" "$pd")"
  done
  echo
  echo "Tessel:"; grep '^check' <<< "$t_out" | sed 's/^/  /'
  echo "peer:"; grep '^check' <<< "$p_out" | sed 's/^/  /'
  exit 0
fi
cmake --build "$build" --target tessel_flythrough peer_flythrough tessel_floor
tessel="$build/tessel_flythrough"
peer="$build/bench/peer/peer_flythrough"
floor="$build/tessel_floor"

export LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
run() { xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$@" 2>/dev/null; }
# The median of a figure line ("star update    median    0.322 ms ..."), or of the copies line.
median() { awk -v what="$1" 'index($0, what) == 1 { for (i = 1; i < NF; ++i) if ($i == "median") { print $(i + 1); exit } }'; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

for size in "${sizes[@]}"; do
  course="$work/course_$size.txt"
  run "$tessel" --bench "$frames" --seed 1 --record "$course" --size "$size" > /dev/null
  echo
  echo "== $size, $frames frames, $rounds rounds (order T P F, then P F T, then F T P, ...) =="
  printf '%-6s %12s %12s %7s %12s %7s %12s %12s %7s %8s %8s\n' round "T frame ms" "P frame ms" \
    "T / P" "F frame ms" "T / F" "T reface ms" "P reface ms" "ratio" "T copies" "P copies"
  for ((r = 1; r <= rounds; ++r)); do
    t_run() { t_out="$(run "$tessel" --bench "$frames" --seed 1 --size "$size")"; }
    p_run() { p_out="$(run "$peer" "$course")"; }
    f_run() { f_out="$(run "$floor" flythrough --course "$course")"; }
    case $(( (r - 1) % 3 )) in
      0) t_run; p_run; f_run ;;
      1) p_run; f_run; t_run ;;
      *) f_run; t_run; p_run ;;
    esac
    tf="$(median "whole frame" <<< "$t_out")"; pf="$(median "whole frame" <<< "$p_out")"
    ff="$(median "floor flythrough" <<< "$f_out")"
    ts="$(median "star update" <<< "$t_out")"; ps="$(median "star update" <<< "$p_out")"
    tc="$(median "copies drawn" <<< "$t_out")"; pc="$(median "copies drawn" <<< "$p_out")"
    printf '%-6s %12s %12s %7.2f %12s %7.2f %12s %12s %7.2f %8s %8s\n' "$r" "$tf" "$pf" \
      "$(awk -v a="$tf" -v b="$pf" 'BEGIN { print a / b }')" "$ff" \
      "$(awk -v a="$tf" -v b="$ff" 'BEGIN { print a / b }')" "$ts" "$ps" \
      "$(awk -v a="$ts" -v b="$ps" 'BEGIN { print a / b }')" "$tc" "$pc"
  done
done
