#!/usr/bin/env bash
# Draws the demo book's pictures and its palette with ImageMagick into OUTDIR (demo/build.sh
# calls it): make_art.sh OUTDIR
set -euo pipefail
out=$(realpath -m "${1:?usage: make_art.sh OUTDIR}")
mkdir -p "$out"
cd "$out"

serif=DejaVu-Serif
serifBold=DejaVu-Serif-Bold
sans=DejaVu-Sans-Bold

# Stars at fixed places (same picture every run).
stars() {
  awk -v n="$1" -v w="$2" -v h="$3" -v seed="$4" 'BEGIN { srand(seed);
    for (i = 0; i < n; i++) { x = int(rand() * w); y = int(rand() * h); r = rand() < 0.2 ? 1.5 : 0.8;
      printf "circle %d,%d %.1f,%d ", x, y, x + r, y } }'
}

# --- Control page: the title -----------------------------------------------------------------
convert -size 640x480 gradient:'#070b24'-'#26386e' \
  -fill '#dfe6ff' -draw "$(stars 90 640 300 7)" \
  -fill '#f4f1d0' -draw 'circle 96,88 124,88' -fill '#0b1130' -draw 'circle 110,80 130,80' \
  \( -size 640x150 gradient:'#1b3561'-'#081326' \) -geometry +0+330 -composite \
  -fill '#27283a' -draw 'polygon 520,335 545,165 585,165 610,335' \
  -fill '#cfc8b6' -draw 'polygon 541,195 589,195 592,215 538,215' -draw 'polygon 534,255 596,255 599,275 531,275' \
  -fill '#4b4b5c' -draw 'rectangle 550,138 580,165' \
  -fill '#1a1a26' -draw 'polygon 540,140 565,112 590,140' \
  -fill '#a8b4d8' -draw 'line 0,352 640,352' -fill '#6c7cb0' -draw 'line 60,372 420,372' \
  -font $serifBold -pointsize 38 -fill '#ffe6a0' -annotate +36+222 'Pip and the' \
  -annotate +36+268 'Lost Lantern' \
  -font $serif -pointsize 17 -fill '#b8c4ec' -annotate +40+300 'a little book for the Tottles engine' \
  control.png

button() {  # name text fill edge
  convert -size 168x48 xc:none -fill "$3" -stroke "$4" -strokewidth 3 \
    -draw 'roundrectangle 2,2 165,45 14,14' -stroke none \
    -font $sans -pointsize 22 -fill '#1d1a14' -gravity center -annotate +0+1 "$2" "$1"
}
button btn_begin.png 'Begin' '#e9c766' '#8a6a1c'
button btn_begin_hi.png 'Begin' '#ffe9a0' '#fff7d0'
button btn_quit.png 'Quit' '#c9b9a4' '#6d5a44'
button btn_quit_hi.png 'Quit' '#f0e2cf' '#fff7d0'

# --- The cursor: an arrow whose tip is one pixel in from the corner, so the tip itself is a
# transparent pixel and clicks go through to what lies under it.
convert -size 24x24 xc:none -fill '#fdf8e4' -stroke '#1b1410' -strokewidth 1.5 \
  -draw 'polygon 2,2 2,19 7,14 11,22 14,21 10,13 17,13' cursor.png

# --- Page 1: the lighthouse room ---------------------------------------------------------------
convert -size 640x480 gradient:'#3a2616'-'#24160c' \
  -fill '#4a311c' -draw 'rectangle 0,330 640,480' \
  -stroke '#2c1c0f' -strokewidth 2 -draw 'line 0,360 640,360' -draw 'line 0,400 640,400' -draw 'line 0,445 640,445' \
  -stroke none -fill '#1b2446' -draw 'circle 200,150 272,150' \
  -fill '#dfe6ff' -draw "circle 170,120 171,120 circle 230,170 231,170 circle 215,110 216,110 circle 180,185 181,185" \
  -fill none -stroke '#8c6a3c' -strokewidth 10 -draw 'circle 200,150 272,150' \
  -stroke '#8c6a3c' -strokewidth 6 -draw 'line 128,150 272,150' -draw 'line 200,78 200,222' \
  -stroke none -fill '#6b4424' -draw 'rectangle 380,300 600,318' -draw 'rectangle 395,318 410,420' -draw 'rectangle 570,318 585,420' \
  -fill '#3c3c44' -draw 'rectangle 470,228 520,300' -fill '#23232a' -draw 'polygon 462,228 495,200 528,228' \
  -fill '#6f7480' -draw 'rectangle 478,236 512,292' -fill '#2b2e36' -draw 'rectangle 492,270 498,292' \
  -fill '#1f1712' -draw 'rectangle 0,400 640,480' \
  -fill '#f3ead2' -draw 'roundrectangle 20,392 620,468 10,10' \
  -font $serif -pointsize 19 -fill '#2a2118' \
  -annotate +40+422 'The lighthouse lantern has gone out! Pip needs a spark.' \
  -annotate +40+450 'Look out of the window...' \
  page1.png

# Pip the mouse, on its own so it can stand on any page.
convert -size 90x80 xc:none \
  -fill '#9a9aa6' -draw 'ellipse 45,52 30,22 0,360' \
  -fill '#b4b4c0' -draw 'circle 22,30 34,30' -draw 'circle 70,24 82,24' \
  -fill '#e6b4c0' -draw 'circle 22,30 28,30' -draw 'circle 70,24 76,24' \
  -fill '#9a9aa6' -draw 'ellipse 62,44 20,16 0,360' \
  -fill '#1b1410' -draw 'circle 68,40 70,40' -fill '#e88a9a' -draw 'circle 81,47 84,47' \
  -stroke '#9a9aa6' -strokewidth 3 -fill none -draw 'bezier 16,58 2,70 6,40 1,30' \
  pip.png

# The window glowing when the pointer is over it.
convert -size 160x160 xc:none -fill none -stroke '#ffe6a0' -strokewidth 6 \
  -draw 'circle 80,80 152,80' window_glow.png

# --- Page 2: the beach, a panorama that wraps around ------------------------------------------
convert -size 1280x480 gradient:'#0d1633'-'#3b4f8f' \
  -fill '#dfe6ff' -draw "$(stars 160 1280 220 11)" \
  \( -size 1280x130 gradient:'#254a7c'-'#10243f' \) -geometry +0+230 -composite \
  -fill '#c9b48a' -draw 'polygon 0,330 200,318 420,330 640,314 860,326 1080,316 1280,330 1280,480 0,480' \
  -fill '#b39d72' -draw 'polygon 0,400 300,388 640,404 940,390 1280,400 1280,480 0,480' \
  -fill '#5a5a66' -draw 'polygon 120,330 170,280 230,300 260,332' -draw 'polygon 760,326 800,292 850,300 880,326' \
  -fill '#27283a' -draw 'polygon 1100,318 1115,190 1145,190 1160,318' -fill '#4b4b5c' -draw 'rectangle 1118,170 1142,190' \
  -fill '#3f6b3a' -draw 'polygon 420,330 430,300 436,330' -draw 'polygon 600,318 612,286 620,318' \
  -fill '#f3ead2' -draw 'roundrectangle 20,420 620,466 10,10' -draw 'roundrectangle 660,420 1260,466 10,10' \
  -font $serif -pointsize 19 -fill '#2a2118' \
  -annotate +40+450 'The beach at night. Somewhere a spark is dancing...' \
  -annotate +680+450 'Use the arrows to look along the shore.' \
  beach.png

# A firefly, and the glow around it.
convert -size 40x40 xc:none -fill '#f0d860' -draw 'circle 20,20 30,20' \
  -fill '#fffbd0' -draw 'circle 20,20 25,20' -fill '#3a3020' -draw 'ellipse 12,12 6,4 0,360' firefly.png
convert -size 40x40 xc:none -fill '#a89840' -draw 'circle 20,20 27,20' \
  -fill '#c8b860' -draw 'circle 20,20 23,20' -fill '#3a3020' -draw 'ellipse 12,12 6,4 0,360' firefly_dim.png
convert -size 40x40 xc:none -fill none -stroke '#fff3a0' -strokewidth 2 \
  -draw 'circle 20,20 34,20' firefly_glow.png

# --- Page 3: the lantern burns again -----------------------------------------------------------
convert page1.png \
  -fill '#f3ead2' -draw 'roundrectangle 20,392 620,468 10,10' \
  -fill '#ffd45a' -draw 'rectangle 478,236 512,292' -fill '#fff3c0' -draw 'ellipse 495,262 8,14 0,360' \
  -font $serif -pointsize 19 -fill '#2a2118' \
  -annotate +40+422 'The firefly lights the lantern: the lighthouse shines again.' \
  -annotate +40+450 'The end. Thank you for reading!' \
  page3.png

# --- Navigation arrows -------------------------------------------------------------------------
arrow() {  # name points fill
  convert -size 48x48 xc:none -fill "$3" -stroke '#2a2118' -strokewidth 2 -draw "polygon $2" "$1"
}
arrow arrow_next.png '8,14 28,14 28,4 44,24 28,44 28,34 8,34' '#e9c766'
arrow arrow_next_hi.png '8,14 28,14 28,4 44,24 28,44 28,34 8,34' '#fff3c0'
arrow arrow_prev.png '40,14 20,14 20,4 4,24 20,44 20,34 40,34' '#e9c766'
arrow arrow_prev_hi.png '40,14 20,14 20,4 4,24 20,44 20,34 40,34' '#fff3c0'
convert -size 48x48 xc:none -fill '#e9c766' -stroke '#2a2118' -strokewidth 2 \
  -draw 'polygon 24,6 44,24 38,24 38,42 10,42 10,24 4,24' home.png
convert -size 48x48 xc:none -fill '#fff3c0' -stroke '#2a2118' -strokewidth 2 \
  -draw 'polygon 24,6 44,24 38,24 38,42 10,42 10,24 4,24' home_hi.png


# --- Sign-in: the letters of a name, the box they stand in, and what the box says --------------
# Each is a program start of its own: they run side by side.
letters=()
for letter in a b c d e f g h i j k l m n o p q r s t u v w x y z; do
  convert -size 24x32 xc:none -font $sans -pointsize 24 -fill '#2a2118' -gravity center \
    -annotate +0+0 "$(echo $letter | tr '[:lower:]' '[:upper:]')" "letter_$letter.png" &
  letters+=($!)
done
for job in "${letters[@]}"; do
  wait "$job"
done
convert -size 260x52 xc:none -fill '#f3ead2' -stroke '#8a6a1c' -strokewidth 3 \
  -draw 'roundrectangle 2,2 257,49 10,10' namebox.png
label() {  # name text
  convert -size 340x24 xc:none -font $serif -pointsize 17 -fill '#dfe6ff' -annotate +2+18 "$2" "$1"
}
label label_type.png 'Your name, then Return:'
label label_welcome.png 'Welcome back! Begin goes on reading.'

# --- Page 3: the cove, where the lantern glass waits -------------------------------------------
# The glass is drawn in colour index 1 of the palette (below), which the page's palette item
# fades from cold to lit when the firefly is inside.
convert -size 640x480 gradient:'#101a3c'-'#31457e' \
  -fill '#dfe6ff' -draw "$(stars 60 640 200 23)" \
  \( -size 640x120 gradient:'#21436f'-'#0e2139' \) -geometry +0+220 -composite \
  -fill '#b9a47c' -draw 'polygon 0,330 160,316 360,334 640,318 640,480 0,480' \
  -fill '#5a5a66' -draw 'polygon 380,340 410,300 520,296 560,340' \
  -fill '#3a3a46' -draw 'rectangle 438,214 492,222' -draw 'rectangle 436,290 494,300' \
  -fill '#4a3f6e' -draw 'roundrectangle 442,222 488,290 8,8' \
  -fill '#23232a' -draw 'polygon 430,214 465,186 500,214' -draw 'rectangle 462,176 468,186' \
  -fill '#f3ead2' -draw 'roundrectangle 20,392 620,468 10,10' \
  -font $serif -pointsize 19 -fill '#2a2118' \
  -annotate +40+422 'The firefly has followed Pip to the old lantern glass.' \
  -annotate +40+450 'Can you put it inside? (The ? helps.)' \
  cove.png
convert -size 40x40 xc:none -fill '#e9c766' -stroke '#2a2118' -strokewidth 2 \
  -draw 'circle 20,20 20,3' -stroke none -font $sans -pointsize 24 -fill '#2a2118' \
  -gravity center -annotate +0+1 '?' hint.png
convert -size 300x150 xc:none -fill '#fdf6de' -stroke '#6d5a44' -strokewidth 3 \
  -draw 'roundrectangle 2,2 297,147 12,12' -stroke none -font $serif -pointsize 17 -fill '#2a2118' \
  -annotate +18+40 'Press on the firefly, keep the' -annotate +18+64 'button down and move it into' \
  -annotate +18+88 'the lantern glass.' \
  -font $sans -pointsize 15 -fill '#8a6a1c' -annotate +18+128 'click the card to close it' \
  hint_card.png

# --- The beach's gull, and the sparkles of the last page ---------------------------------------
convert -size 44x18 xc:none -fill none -stroke '#eef2ff' -strokewidth 3 \
  -draw 'bezier 2,14 10,2 18,4 22,12' -draw 'bezier 22,12 26,4 34,2 42,14' gull.png
convert -size 24x24 xc:none -fill '#fff3a0' \
  -draw 'polygon 12,0 15,9 24,12 15,15 12,24 9,15 0,12 9,9' sparkle.png
button btn_credits.png 'Credits' '#9fc7e9' '#2c5a8a'
button btn_credits_hi.png 'Credits' '#d0e8ff' '#fff7d0'

# --- Credits: a roll of text that rises over the night sky -------------------------------------
convert -size 640x480 gradient:'#050816'-'#1a2650' -fill '#dfe6ff' -draw "$(stars 120 640 480 31)" \
  night.png
convert -size 440x480 xc:none -gravity north -font $serifBold -pointsize 34 -fill '#ffe6a0' \
  -annotate +0+10 'Pip and the Lost Lantern' \
  -font $serif -pointsize 20 -fill '#dfe6ff' \
  -annotate +0+90 'A little book for the Tottles engine' \
  -annotate +0+160 'Story, pictures and sounds' -annotate +0+190 'made for this project' \
  -annotate +0+260 'Voices by espeak-ng' -annotate +0+290 'Music and sounds by SoX' \
  -annotate +0+320 'Pictures by ImageMagick' -annotate +0+350 'Movie by FFmpeg' \
  -font $serifBold -pointsize 28 -fill '#ffe6a0' -annotate +0+400 'The End' \
  -font $serif -pointsize 17 -fill '#b8c4ec' -annotate +0+444 'click to go back to the title' \
  credits.png

# --- The book's palette: black at index 0 (never drawn: index 0 is transparent), then the
# colours of every picture, quantised to the 255 that are left.
{
  echo "GIMP Palette"
  echo "Name: Pip and the Lost Lantern"
  echo "#"
  echo "  0   0   0 transparent"
  echo " 74  63 110 the cove's lantern glass: faded by the page"
  convert control.png page1.png page3.png beach.png cove.png night.png pip.png btn_*.png \
    cursor.png firefly*.png arrow_*.png home*.png window_glow.png letter_*.png namebox.png \
    label_*.png hint*.png gull.png sparkle.png credits.png \
    -background '#000000' -alpha remove -alpha off \
    -append -dither None -colors 254 -unique-colors -depth 8 txt:- |
    grep -o '#[0-9A-F]\{6\}' | while read -r hex; do
      printf '%3d %3d %3d\n' $((16#${hex:1:2})) $((16#${hex:3:2})) $((16#${hex:5:2}))
    done
} > book.gpl
