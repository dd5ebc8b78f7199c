#!/usr/bin/env bash
# Starts the game in a window straight into the gameplay scene on the Lab: pick an
# entry in the catalogue on the right and tap the floor to place it. Without a
# display it says how to run it under Xvfb and runs the headless demo instead, so
# `make play` always shows something.
set -euo pipefail
BUILD=${1:-build}
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: run 'xvfb-run -s \"-screen 0 1280x720x24\" make play' to play in a virtual screen, or 'make headless ARGS=\"--steps 300\"'. Running the headless demo now."
  exec "./$BUILD/halvane" --headless --map Lab --spawn D-class*12 --spawn Security*3 --spawn Chaos*3 --steps 1500 --seed 1
fi
exec "./$BUILD/halvane" --scene Gameplay
