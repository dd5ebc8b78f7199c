#!/usr/bin/env bash
# Renders the gameplay interface at every screen size it is laid out for, in
# landscape and portrait, with people placed, the test subject in the middle of
# the view tapped (so it is the saved creature) and, in landscape, an entry
# chosen, and writes
# scaled-down PNGs to docs/screens/ (and two pictures of the saved creature's
# marker to docs/play/). Needs a build (BUILD, default build) and
# ImageMagick's convert; renders off screen, no display needed.
#
#   tools/screens/make_screens.sh [BUILD] [OUT]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="${1:-$ROOT/build}"
OUT="${2:-$ROOT/docs/screens}"
HALVANE="$BUILD/halvane"
[ -x "$HALVANE" ] || { echo "make_screens: no $HALVANE; build first" >&2; exit 1; }
command -v convert >/dev/null || { echo "make_screens: needs ImageMagick's convert" >&2; exit 1; }
mkdir -p "$OUT"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$TMP"
# Settings of their own, so the player's interface scale does not change the shots.
export HALVANE_CONFIG_DIR="$TMP/config" HALVANE_DATA_DIR="$TMP/data"

# name width height dpi: the density assumed for the device (see README).
SHOTS=(
  "laptop-1280x720 1280 720 160"
  "phone-2340x1080 2340 1080 397"
  "phone-2400x1080 2400 1080 405"
  "tablet-2048x1536 2048 1536 256"
)

shot() {  # name width height dpi extra-args...
  local name="$1" w="$2" h="$3" dpi="$4"
  shift 4
  # The test subject stands in the middle of the view; a tap there saves it.
  local tx=$((w / 2)) ty=$((h * 57 / 100))
  "$HALVANE" --scene Gameplay --frames 150 --width "$w" --height "$h" --dpi "$dpi" --seed 4 \
    --spawn "D-class@0,-9,45" --spawn "Scientist*3" --spawn "Security*2" --spawn "Chaos*2" \
    --tap "$tx,$ty" "$@" --screenshot "$TMP/$name.png" >/dev/null 2>"$TMP/$name.log" ||
    { cat "$TMP/$name.log" >&2; exit 1; }
  # Half size (at most 1200 pixels along the long side), 256 colours: small files.
  convert "$TMP/$name.png" -resize '1200x1200>' -colors 256 "PNG8:$OUT/$name.png"
  echo "$OUT/$name.png"
}

for s in "${SHOTS[@]}"; do
  read -r name w h dpi <<<"$s"
  shot "$name-landscape" "$w" "$h" "$dpi" --press "Slot 1"
  # On a phone in portrait the chosen entry's panel and the creature's do not both
  # fit above the sheet, so the portrait shots choose nothing.
  shot "$name-portrait" "$h" "$w" "$dpi"
done
# Other states: a phone with a notch and a gesture bar (safe-area insets forced),
# the skills of the saved creature open on a phone, and the view settings at the
# largest interface scale on the laptop.
shot "phone-2400x1080-portrait-notch" 1080 2400 405 --safe-insets 0,100,0,60
shot "phone-2400x1080-landscape-notch" 2400 1080 405 --safe-insets 100,0,60,40 --press "Slot 1"
shot "phone-2400x1080-landscape-skills" 2400 1080 405 --press "Skills tab" --press "Manual"
shot "laptop-1280x720-settings-200" 1280 720 160 --press "Settings" \
  --press "Larger" --press "Larger" --press "Larger" --press "Larger"
# The README's pictures of the saved creature's ring and of the arrow towards it
# once a pan has taken it out of view (docs/play, full size).
PLAY="$ROOT/docs/play"
for pic in "10-saved-marker" "11-edge-arrow"; do
  extra=()
  [ "$pic" = "11-edge-arrow" ] && extra=(--drag 420,300,900,300 --drag 420,300,900,300)
  "$HALVANE" --scene Gameplay --frames 150 --width 1280 --height 720 --dpi 160 --seed 4 \
    --spawn "D-class@0,-9,45" --spawn "Scientist*3" --tap 640,410 "${extra[@]}" \
    --screenshot "$TMP/$pic.png" >/dev/null 2>"$TMP/$pic.log" || { cat "$TMP/$pic.log" >&2; exit 1; }
  convert "$TMP/$pic.png" -colors 256 "PNG8:$PLAY/$pic.png"
  echo "$PLAY/$pic.png"
done
