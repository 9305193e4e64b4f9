#!/usr/bin/env bash
# Builds the demo book: build.sh VRK OUTDIR writes OUTDIR/VRK/*.VRK and OUTDIR/PROGRAM/OUTLINE.
# Every picture, voice, sound and the intro movie is made here from the sources in demo/
# (art/make_art.sh: ImageMagick; media/make_media.sh: espeak-ng, SoX, FFmpeg) into OUTDIR/.src,
# next to copies of the manifests, which name them as ../art/... and ../media/....
set -euo pipefail
vrk=$(realpath "$1")
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
src="$out/.src"
rm -rf "$src"
mkdir -p "$src/book" "$out/VRK" "$out/PROGRAM"
cp "$here"/book/*.json "$src/book/"

"$here/art/make_art.sh" "$src/art" &
art=$!
"$here/media/make_media.sh" "$src/media" &
media=$!
wait $art
wait $media

for page in intro control room beach cove lantern hint credits; do
  name=$(echo "$page" | tr '[:lower:]' '[:upper:]')
  "$vrk" build "$src/book/$page.json" "$out/VRK/$name.VRK"
done
