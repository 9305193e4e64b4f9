#!/usr/bin/env bash
# Draws the program's icon with ImageMagick in the colours of the demo book's art (the lantern of
# "Pip and the Lost Lantern" on its night sky) and writes it as OUT, an icon of 32-bit images of
# 16, 24, 32, 48, 64, 96, 128 and 256 pixels: make_icon.sh OUT. The committed tottles.ico was
# made with it; run it again after changing the drawing.
set -euo pipefail
out=$(realpath -m "${1:?usage: make_icon.sh OUT.ico}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

convert -size 256x256 xc:none \
  \( -size 240x240 gradient:'#26386e'-'#070b24' \) -geometry +8+8 -compose over -composite \
  \( -size 256x256 xc:none -fill white -draw 'roundrectangle 8,8 247,247 44,44' \) \
  -compose dst-in -composite -compose over \
  -fill '#dfe6ff' -draw 'circle 52,60 55,60' -draw 'circle 200,44 202,44' -draw 'circle 214,96 216,96' \
  -fill '#ffe6a0' -stroke none -draw 'circle 128,142 196,142' \
  -fill '#fff4c8' -draw 'circle 128,142 166,142' \
  -fill '#1a1a26' -draw 'polygon 84,84 128,46 172,84' \
  -fill '#4b4b5c' -draw 'rectangle 92,84 164,96' -draw 'rectangle 92,196 164,210' \
  -fill none -stroke '#1a1a26' -strokewidth 8 -draw 'line 96,96 96,196' -draw 'line 160,96 160,196' \
  -draw 'arc 110,22 146,58 180,360' \
  -stroke none -fill '#e9c766' -draw 'ellipse 128,150 14,24 0,360' \
  -fill '#fffbe8' -draw 'ellipse 128,156 6,12 0,360' \
  "$work/icon.png"

for size in 16 24 32 48 64 96 128 256; do
  convert "$work/icon.png" -resize "${size}x${size}" -define png:color-type=6 \
    "PNG32:$work/$size.png"
done
# Every image 32-bit with alpha; the 256-pixel one stored as PNG, as Windows expects.
convert "$work"/{256,128,96,64,48,32,24,16}.png "$out"
