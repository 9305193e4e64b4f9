#!/usr/bin/env bash
# Draws the desktop metadata's screenshots: the demo book played headless by the replay mode.
#   demo_screenshots.sh VRK TOTTLES OUTDIR   writes OUTDIR/demo-intro.png, demo-title.png and
#                                            demo-beach.png
set -euo pipefail
vrk=$(realpath "$1")
tottles=$(realpath "$2")
out=$(realpath -m "$3")
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$out"
"$here/demo/build.sh" "$vrk" "$scratch/demo" >/dev/null
# The replay converts nothing itself: the intro movie and the sounds are prepared first, as the
# game's first start does.
env -u DISPLAY -u WAYLAND_DISPLAY "$tottles" --data "$scratch/demo" --prepare "$scratch/cache" \
  >"$scratch/prepare.log" 2>&1 || { cat "$scratch/prepare.log" >&2; exit 1; }
# One page turn with its fades takes 2 × 204 steps. The intro is skipped at step 2; on the
# title a reader types a name and starts the story; from the room the window leads to the beach.
cat >"$scratch/replay.txt" <<REPLAY
150 shot $out/demo-intro.png
151 click 320 240
580 move 100 350
581 text pip
582 shot $out/demo-title.png
583 key return
1010 click 200 150
1430 move 600 224
1590 move 540 216
1591 shot $out/demo-beach.png
1592 quit
REPLAY
env -u DISPLAY -u WAYLAND_DISPLAY "$tottles" --data "$scratch/demo" \
  --movies "$scratch/cache/movies" --sounds "$scratch/cache/sounds" --userdir "$scratch/user" \
  --replay "$scratch/replay.txt" >"$scratch/replay.log" 2>&1 || { cat "$scratch/replay.log" >&2; exit 1; }
for shot in demo-intro demo-title demo-beach; do
  [ -s "$out/$shot.png" ] || { echo "demo_screenshots: no $shot.png" >&2; exit 1; }
done
