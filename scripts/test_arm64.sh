#!/usr/bin/env bash
# Every test built for ARM64 (as Android phones are) and run under qemu-user:
#
#   scripts/test_arm64.sh [BUILD_DIR]      (default: build-arm64, relative to the repo)
#
# Installs what is missing (scripts/bootstrap.sh with HALVANE_ARM64=1: the cross
# compiler, qemu-user and the arm64 libraries), configures BUILD_DIR with
# cmake/aarch64-linux-gnu.cmake, builds and runs ctest; the test programs run
# through the emulator, with the same environment as native ones.
#
# Environment: JOBS (parallel compiles and tests, default: all cores),
# CMAKE_ARGS (more configure options).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/.." && pwd)"
build="${1:-build-arm64}"
case "$build" in
    /*) ;;
    *) build="$repo/$build" ;;
esac
jobs="${JOBS:-$(nproc)}"

HALVANE_ARM64=1 "$here/bootstrap.sh"
# The benchmarks are not tests, and they measure a desktop build.
# shellcheck disable=SC2086
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/aarch64-linux-gnu.cmake" \
    -DHALVANE_BENCH=OFF ${CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
