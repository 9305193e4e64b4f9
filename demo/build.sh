#!/usr/bin/env bash
# Builds the demo book: build.sh VRK OUTDIR writes OUTDIR/VRK/*.VRK and OUTDIR/PROGRAM/OUTLINE.
set -euo pipefail
vrk=$(realpath "$1")
out=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out/VRK" "$out/PROGRAM"
for page in control room beach lantern; do
  name=$(echo "$page" | tr '[:lower:]' '[:upper:]')
  "$vrk" build "$here/book/$page.json" "$out/VRK/$name.VRK"
done
