#!/usr/bin/env bash
# Starts the game. The windowed game comes with the presentation layer; until then
# this runs a short headless demo so `make play` always shows something.
set -euo pipefail
BUILD=${1:-build}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: run 'xvfb-run -s \"-screen 0 1280x720x24\" make play' or 'make headless ARGS=\"--steps 300\"'."
fi
echo "The game window comes with the next issue; here is a short headless demo run."
exec "./$BUILD/halvane" --headless --steps 300 --seed 1
