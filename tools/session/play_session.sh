#!/usr/bin/env bash
# Plays a short session of the sandbox the way a player would, on a virtual screen,
# and saves a screenshot after each step: choose the statue and place it, place a few
# people, drag one, save one, fire its "Run" skill, open manual control and steer.
# Usage: tools/session/play_session.sh [BUILD_DIR] [OUT_DIR]
# Needs Xvfb, xdotool and ImageMagick's `import`. Coordinates are for 1280x720 at
# 160 dpi (a dp is a pixel) and the Gameplay scene's layout there: the catalogue on
# the right, the creature's panels on the left, all open.
set -euo pipefail
BUILD=${1:-build}
OUT=${2:-/tmp/halvane-session}
mkdir -p "$OUT"
DISP=:${HALVANE_SESSION_DISPLAY:-87}
Xvfb "$DISP" -screen 0 1280x720x24 >/dev/null 2>&1 &
XVFB=$!
export DISPLAY=$DISP
DATA=$(mktemp -d)
cleanup() { kill "${GAME:-}" 2>/dev/null || true; kill "$XVFB" 2>/dev/null || true; rm -rf "$DATA"; }
trap cleanup EXIT
sleep 1
"./$BUILD/halvane" --scene Gameplay --dpi 160 --data-dir "$DATA/data" --config-dir "$DATA/config" >"$OUT/game.log" 2>&1 &
GAME=$!
sleep 4

shot() { import -window root "$OUT/$1.png"; echo "saved $OUT/$1.png"; }
tap() { xdotool mousemove "$1" "$2"; sleep 0.15; xdotool click 1; sleep "${3:-0.4}"; }
# A finger that goes down at (x0, y0) and slides to (x1, y1) in n steps.
slide() {
  local x0=$1 y0=$2 x1=$3 y1=$4 n=${5:-8}
  xdotool mousemove "$x0" "$y0" mousedown 1
  sleep 0.12
  for ((i = 1; i <= n; i++)); do
    xdotool mousemove $((x0 + (x1 - x0) * i / n)) $((y0 + (y1 - y0) * i / n))
    sleep 0.05
  done
}

shot 01-start
# A few test subjects and a guard: category People, D-class, taps on the office floor.
tap 1128 90; tap 1057 198; shot 02-chosen-people
for x in 540 600 760 820; do tap "$x" 470 0.3; done
tap 1057 256; tap 680 455 0.3
sleep 1.5; shot 03-people
# The statue: category OBX, first slot, a tap on the floor beside them. Unwatched
# it rushes the nearest subject; the others turn to stare and it freezes.
tap 1222 90; tap 1057 198; tap 680 490 0.2; shot 04-statue-placed
sleep 3; shot 05-statue-watched
# Place one more subject and drag it up into the air at once: the first living
# thing touched also becomes the saved creature.
tap 1128 90; tap 1057 198; tap 560 505 0.05
slide 560 470 600 330 8
sleep 0.3; shot 06-drag
xdotool mouseup 1
sleep 1.5; shot 07-saved
# Its "Run" skill from the skill panel.
tap 128 434 0.05; shot 08-run
sleep 2
# Manual control: open the window and push the stick to the right.
tap 100 606 0.8
slide 376 629 436 626 6
sleep 1.5; shot 09-manual-control
xdotool mouseup 1
sleep 0.5
tap 464 536 0.5; shot 10-closed
