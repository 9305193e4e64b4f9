#!/usr/bin/env bash
# Adds real-world seeds to the fuzz corpora: fuzz_kit.sh VRK CORPUS writes, into CORPUS/<target>/,
# small movies made by ffmpeg in every codec the decoders take, WAV files made by SoX in the
# formats the mixer converts, and the demo book's archives, outline and prepared-movie list as
# this build's vrk and TOTTLES make them. make_corpus seeds the same targets with single records;
# these give the fuzzers whole files to mutate.
set -euo pipefail
vrk=$(realpath "$1")
corpus=$(realpath -m "$2")
tottles=$(dirname "$vrk")/app/TOTTLES
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seed() {  # seed FILE TARGET...
  local file=$1
  shift
  for target in "$@"; do
    mkdir -p "$corpus/$target"
    cp "$file" "$corpus/$target/kit_$(basename "$file")"
  done
}

# Movies: small pictures and short soundtracks keep every execution quick. No RPZA: Debian's
# ffmpeg 5.1 corrupts its heap encoding it, and the readers fuzzed here see the same atoms.
movie_targets=(atom_walk_fuzz track_scan_fuzz sample_table_fuzz movie_atoms_fuzz manifest_fuzz
  movie_split_fuzz)
pattern=(-f lavfi -i testsrc=size=32x24:rate=10:duration=0.4)
tone=(-f lavfi -i sine=frequency=440:sample_rate=11025:duration=0.4)
make_movie() {  # make_movie NAME FFMPEG-ARGS...
  local name=$1
  shift
  if ffmpeg -nostdin -loglevel error -y "$@" -fflags +bitexact "$work/$name.mov"; then
    seed "$work/$name.mov" "${movie_targets[@]}"
  else
    echo "fuzz_kit: ffmpeg could not make $name; left out" >&2
  fi
}
make_movie cinepak "${pattern[@]}" -c:v cinepak
make_movie qtrle24 "${pattern[@]}" -c:v qtrle -pix_fmt rgb24
make_movie qtrle16 "${pattern[@]}" -c:v qtrle -pix_fmt rgb555be
make_movie smc "${pattern[@]}" -c:v smc
make_movie mjpeg "${pattern[@]}" -c:v mjpeg
make_movie raw "${pattern[@]}" -c:v rawvideo -pix_fmt rgb24
make_movie ima "${pattern[@]}" "${tone[@]}" -c:v qtrle -pix_fmt rgb24 -c:a adpcm_ima_qt
make_movie pcm16 "${pattern[@]}" "${tone[@]}" -c:v cinepak -c:a pcm_s16be
make_movie pcm8 "${pattern[@]}" "${tone[@]}" -c:v cinepak -c:a pcm_u8

# Sound clips in the layouts the mixer converts.
for format in "-b 8 -e unsigned" "-b 16 -e signed" "-b 24 -e signed" "-b 32 -e float"; do
  for channels in 1 2; do
    name="tone_${format// /}_${channels}.wav"
    # shellcheck disable=SC2086
    sox -n -r 11025 $format -c "$channels" "$work/$name" synth 0.05 sine 440
    seed "$work/$name" wav_clip_fuzz
  done
done

# The demo book: whole archives (directory, pages, pictures, sounds, the intro movie laid in).
book="$work/book"
"$here/demo/build.sh" "$vrk" "$book" >/dev/null
for archive in "$book"/VRK/*.VRK; do
  seed "$archive" archive_fuzz movie_locator_fuzz sound_resource_fuzz
done
seed "$book/PROGRAM/OUTLINE" outline_fuzz
if [ -x "$tottles" ] && "$tottles" --data "$book" --prepare "$work/prepared" >/dev/null 2>&1; then
  seed "$work/prepared/movies/movies.manifest" manifest_fuzz
else
  echo "fuzz_kit: no TOTTLES to prepare the demo book; its movie list left out" >&2
fi
echo "fuzz_kit: seeds written under $corpus"
