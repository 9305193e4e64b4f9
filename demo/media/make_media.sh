#!/usr/bin/env bash
# Makes the demo book's voices, sounds, music and intro movie into OUTDIR (demo/build.sh calls
# it): make_media.sh OUTDIR. Voices: espeak-ng; sounds and music: SoX; the movie: FFmpeg.
# Every run makes the same bytes (SoX's -R seeds its dither and noise; FFmpeg writes no time or
# version), so a rebuilt demo is the same book and its archives can be compared.
set -euo pipefail
out=$(realpath -m "${1:?usage: make_media.sh OUTDIR}")
mkdir -p "$out"
cd "$out"
rate=22050
font=/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf
round=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# A spoken line: 16-bit mono at the book's rate, with the silence at its ends cut.
speak() {  # name pitch text
  espeak-ng -v en-gb -s 145 -p "$2" -w "$1.raw.wav" "$3"
  sox -R "$1.raw.wav" -r $rate -c 1 -b 16 "$1.wav" silence 1 0.02 0.5% reverse silence 1 0.02 0.5% \
    reverse norm -3
  rm "$1.raw.wav"
}
speak signin 50 'Hello there! What is your name? Type it, then press Return.'
speak pip_out 80 'Oh no! The lighthouse lantern has gone out. Will you help me find a spark?'
speak pip_thanks 80 'Thank you! The lighthouse shines again.'
speak title 40 'Pip, and the Lost Lantern.'

# Notes as plucked strings, one after another.
tune() {  # name seconds-per-note notes...
  local name=$1 length=$2
  shift 2
  local parts=()
  for note in "$@"; do
    sox -R -n -r $rate -c 1 -b 16 "$name.$note.${#parts[@]}.wav" synth "$length" pluck "$note" \
      fade 0 "$length" 0.05
    parts+=("$name.$note.${#parts[@]}.wav")
  done
  sox -R "${parts[@]}" "$name.wav" norm -6
  rm "${parts[@]}"
}
tune chime 0.18 E5 G5 C6
tune music 0.4 C4 E4 G4 E4 F4 A4 C5 A4 G4 E4 C4 E4 D4 G3 C4 C4
tune outro 0.3 G4 E4 C4 E4 G4 C5 G4 C5

# The sea: brown noise that swells and falls, made to loop.
sox -R -n -r $rate -c 1 -b 16 waves.wav synth 4 brownnoise tremolo 0.25 60 fade h 0.5 4 0.5 \
  gain -12
# The firefly going into the glass: a rising tone.
sox -R -n -r $rate -c 1 -b 16 glow.wav synth 0.8 sine 300-1200 fade 0 0.8 0.3 gain -8

# The intro movie: a night sky with the lighthouse and the title (track 2), a firefly on its
# own keyed track (track 1, placed over the sky by the manifest) and the music with the title
# spoken over it. QuickTime Animation keeps it small and exact, so the key colour stays pure.
seconds=7
sox -R -m music.wav "|sox -R title.wav -p pad 2" intro_audio.wav
title="drawtext=fontfile=$font:text='Pip and the Lost Lantern':x=40:y=204:fontsize=34"
title+=":fontcolor=0xffe6a0:alpha='min(1,max(0,(t-1.5)))'"
hint="drawtext=fontfile=$font:text='click to skip':x=270:y=444:fontsize=16:fontcolor=0x8090c0"
sky="color=c=0x0b1130:size=640x480:rate=10:duration=$seconds"
sky+=",drawbox=x=0:y=330:w=640:h=150:color=0x1b3561:t=fill"
sky+=",drawbox=x=520:y=165:w=90:h=170:color=0x27283a:t=fill"
sky+=",drawbox=x=550:y=138:w=30:h=27:color=0xfff3c0:t=fill:enable='gt(t,5)'"
sky+=",drawbox=x=550:y=138:w=30:h=27:color=0x4b4b5c:t=fill:enable='lte(t,5)'"
sky+=",drawbox=x=520:y=195:w=90:h=20:color=0xcfc8b6:t=fill"
sky+=",drawbox=x=520:y=255:w=90:h=20:color=0xcfc8b6:t=fill"
moon="drawtext=fontfile=$round:text='●':fontsize=72"
sky+=",$moon:x=60:y=30:fontcolor=0xf4f1d0,$moon:x=78:y=22:fontcolor=0x0b1130,$title,$hint"
inside='lt(hypot(X-32,Y-32),8+6*abs(sin(T*4)))'
fly="color=c=0x00ff00:size=64x64:rate=10:duration=$seconds,format=gbrp"
fly+=",geq=r='if($inside,255,0)':g='if($inside,220,255)':b='if($inside,90,0)'"
ffmpeg -nostdin -v error -y -f lavfi -i "$sky" -f lavfi -i "$fly" -i intro_audio.wav \
  -map 1:v -map 0:v -map 2:a -disposition:v:0 default -disposition:v:1 default -c:v qtrle -pix_fmt rgb24 -g 200 \
  -c:a adpcm_ima_qt -ar $rate -ac 1 -t $seconds -map_metadata -1 -fflags +bitexact -flags:v +bitexact \
  -flags:a +bitexact -f mov intro.mov
rm intro_audio.wav
