#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Safe to run again: with everything present it does nothing.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config ccache clang-format
  libsdl2-dev libsdl2-image-dev libimgui-dev libfreetype-dev
  libbullet-dev librecast-dev nlohmann-json3-dev libglm-dev libfribidi-dev
  fonts-dejavu-core libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  googletest libgtest-dev libbenchmark-dev
)
# Only for looking at the game from scripts (screenshots under Xvfb).
if [[ "${HALVANE_LOOK_TOOLS:-0}" == 1 ]]; then
  PACKAGES+=(xvfb xdotool imagemagick)
fi
# Only for the fuzz build (make fuzz): clang and its runtimes, libFuzzer's among them.
if [[ "${HALVANE_FUZZ:-0}" == 1 ]]; then
  PACKAGES+=(clang-14 libclang-rt-14-dev)
fi
# Only for the ARM64 build (scripts/test_arm64.sh): the cross compiler, qemu-user
# to run its tests, and the arm64 libraries beside the native ones (multiarch;
# headers and arch-independent packages are shared). Mesa's arm64 drivers draw
# the render tests under emulation.
ARM64=0
if [[ "${HALVANE_ARM64:-0}" == 1 ]]; then
  ARM64=1
  PACKAGES+=(
    g++-aarch64-linux-gnu qemu-user
    libsdl2-dev:arm64 libsdl2-image-dev:arm64 libimgui-dev:arm64 libfreetype-dev:arm64
    libbullet-dev:arm64 librecast-dev:arm64 libfribidi-dev:arm64 libgtest-dev:arm64
    libgles-dev:arm64 libegl-dev:arm64 libgl1-mesa-dri:arm64 libegl-mesa0:arm64
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "bootstrap: installing ${missing[*]}"
SUDO=()
if [[ "$(id -u)" -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "bootstrap: need root or sudo to install: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
if [[ $ARM64 == 1 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  "${SUDO[@]}" dpkg --add-architecture arm64
fi
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
