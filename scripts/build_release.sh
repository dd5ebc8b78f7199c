#!/usr/bin/env bash
# The player build: Release, optimised with the profiles of a few training runs.
#
#   scripts/build_release.sh [BUILD_DIR]      (default: build-rel, relative to the repo)
#
# Builds the game in BUILD_DIR twice. First a program that records where it
# spends its time, which plays the training games below headless (seeded, in a
# folder of their own, so no player's settings or saves are touched); then the
# program itself, optimised from those records (BUILD_DIR/pgo). Code the
# training never ran is optimised as in a plain Release build.
#
# The training games are not the benchmarks' runs: other seeds, other crowds.
#
# Environment: JOBS (parallel compiles, default: all cores).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
build="${1:-build-rel}"
case "$build" in
    /*) ;;
    *) build="$repo/$build" ;;
esac
jobs="${JOBS:-$(nproc)}"
profiles="$build/pgo"

configure() {
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DHALVANE_PGO="$1" -DHALVANE_PGO_DIR="$profiles" >/dev/null
}

echo "build_release: training build in $build"
rm -rf "$profiles"
configure GENERATE
cmake --build "$build" -j "$jobs" --target halvane

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
train() {
    echo "build_release: training: $*"
    "$build/halvane" --headless --data-dir "$scratch/data" --config-dir "$scratch/config" "$@" >/dev/null 2>"$scratch/err" || {
        echo "build_release: a training run failed:" >&2
        tail -n 20 "$scratch/err" >&2
        exit 1
    }
}
train --map Lab --spawn OBX-173 --spawn 'D-class*10' --steps 3000 --seed 5
train --map Lab --spawn 'D-class*20' --spawn 'Security*4' --spawn 'Chaos*4' --steps 3000 --seed 3
train --map Lab --spawn 'D-class*400' --spawn 'Scientist*300' --spawn 'Security*150' --spawn 'Chaos*100' \
    --spawn 'MTF*30' --spawn 'Aggressive*20' --steps 1500 --seed 11
train --scene Demo --spawn 'Crate@0,0,40' --spawn 'Barrel*3' --steps 500 --seed 2

echo "build_release: optimised build in $build"
configure USE
cmake --build "$build" -j "$jobs" --target halvane
echo "build_release: $build/halvane"
