#!/usr/bin/env bash
# Draws the desktop metadata's screenshots: the demo book played headless by the replay mode.
#   demo_screenshots.sh VRK TOTTLES OUTDIR   writes OUTDIR/demo-title.png and demo-beach.png
set -euo pipefail
vrk=$(realpath "$1")
tottles=$(realpath "$2")
out=$(realpath -m "$3")
here=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$out"
"$here/demo/build.sh" "$vrk" "$scratch/demo" >/dev/null
cat >"$scratch/replay.txt" <<REPLAY
2 move 100 350
3 shot $out/demo-title.png
4 click 100 350
420 click 200 150
840 move 600 224
1000 move 540 216
1001 shot $out/demo-beach.png
1002 quit
REPLAY
env -u DISPLAY -u WAYLAND_DISPLAY "$tottles" --data "$scratch/demo" \
  --movies "$scratch/movies" --sounds "$scratch/sounds" --userdir "$scratch/user" \
  --replay "$scratch/replay.txt" >"$scratch/replay.log" 2>&1 || { cat "$scratch/replay.log" >&2; exit 1; }
