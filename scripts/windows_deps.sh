#!/bin/sh
# Builds the Windows DLLs the cross build links: SDL2, SDL2_image (PNG through its own stb_image
# and miniz, no outside image libraries) and a minimal FFmpeg, each from Debian's own source
# package at the version the Linux build uses, with the x86_64-w64-mingw32 compilers.
#
# The result lives outside the repository, in a folder keyed by the versions and the build
# flags, so a clean clone (CI included) reuses it:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tottles/windows-deps/<key>/
#     bin/*.dll  lib/*.dll.a  lib/cmake lib/pkgconfig  include/  licenses/<package>/
# The folder is printed on the last line of standard output.
#
#   scripts/windows_deps.sh            build when missing, print the folder
#   scripts/windows_deps.sh --print    print the folder only (exit 1 when it is not built)
set -eu

jobs=${TOT_JOBS:-2}
host=x86_64-w64-mingw32

# The versions of the Debian packages the Linux build compiles against.
version_of() { dpkg-query -W -f='${source:Version}' "$1"; }
sdl_version=$(version_of libsdl2-dev)
image_version=$(version_of libsdl2-image-dev)
ffmpeg_version=$(version_of libavcodec-dev)

ffmpeg_flags="--disable-everything --disable-autodetect --disable-programs --disable-doc
 --disable-static --enable-shared --disable-debug --enable-w32threads
 --disable-avdevice --disable-avfilter --disable-postproc --disable-swresample --disable-network
 --enable-avcodec --enable-avformat --enable-avutil --enable-swscale
 --enable-demuxer=mov --enable-protocol=file
 --enable-decoder=cinepak,qtrle,rpza,smc,mjpeg,rawvideo
 --enable-decoder=adpcm_ima_qt,adpcm_ms,mace3,mace6
 --enable-decoder=pcm_u8,pcm_s8,pcm_s16be,pcm_s16le,pcm_s24be,pcm_s24le,pcm_s32be,pcm_s32le
 --enable-decoder=pcm_f32be,pcm_f32le,pcm_f64be,pcm_f64le,pcm_alaw,pcm_mulaw
 --cross-prefix=$host- --arch=x86_64 --target-os=mingw32 --enable-cross-compile"
sdl_flags="-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF"
image_flags="-DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF
 -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF
 -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_JPG_SAVE=OFF
 -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF"
compiler=$($host-gcc -dumpfullversion)

recipe="sdl2 $sdl_version $sdl_flags
sdl2-image $image_version $image_flags
ffmpeg $ffmpeg_version $ffmpeg_flags
gcc $compiler"
key=$(printf '%s\n' "$recipe" | sha256sum | cut -c1-16)
cache_root=${TOT_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tottles/windows-deps}
prefix=$cache_root/$key

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
if [ "${1:-}" = "--print" ]; then
  echo "windows_deps: not built yet ($prefix)" >&2
  exit 1
fi

mkdir -p "$cache_root"
# One builder at a time; a second caller waits and then finds the finished folder.
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

started=$(date +%s)
scratch=$(mktemp -d "$cache_root/build.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Installed straight into the final folder (the pkg-config files and sdl2-config name it); it
# only counts once .complete is written.
stage=$prefix
rm -rf "$stage"
mkdir -p "$stage/licenses"
printf '%s\n' "$recipe" >"$stage/recipe.txt"

# The sources, fetched with apt's own client (deb-src lines are enabled).
cd "$scratch"
apt-get source --only-source "libsdl2=$sdl_version" "libsdl2-image=$image_version" \
  "ffmpeg=$ffmpeg_version" >apt-source.log 2>&1 || {
  cat apt-source.log >&2
  echo "windows_deps: apt-get source failed (are deb-src lines enabled?)" >&2
  exit 1
}
sdl_src=$(find "$scratch" -maxdepth 1 -type d -name 'libsdl2-2*' | head -n1)
image_src=$(find "$scratch" -maxdepth 1 -type d -name 'libsdl2-image-*' | head -n1)
ffmpeg_src=$(find "$scratch" -maxdepth 1 -type d -name 'ffmpeg-*' | head -n1)

# C libraries: the win32-model compiler (nothing here needs C++ threads), libgcc linked in.
cat >"$scratch/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc)
set(CMAKE_CXX_COMPILER $host-g++)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $stage)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc")
EOF

cmake_build() { # source folder, build folder, flags...
  src=$1
  bld=$2
  shift 2
  cmake -S "$src" -B "$bld" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$scratch/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$stage" \
    -DCMAKE_PREFIX_PATH="$stage" "$@" >"$bld.log" 2>&1 || { tail -n 40 "$bld.log" >&2; exit 1; }
  cmake --build "$bld" -j "$jobs" >>"$bld.log" 2>&1 || { tail -n 40 "$bld.log" >&2; exit 1; }
  cmake --install "$bld" >>"$bld.log" 2>&1
}

echo "windows_deps: SDL2 $sdl_version" >&2
# shellcheck disable=SC2086
cmake_build "$sdl_src" "$scratch/sdl2-build" $sdl_flags
mkdir -p "$stage/licenses/SDL2" && cp "$sdl_src/LICENSE.txt" "$stage/licenses/SDL2/"

echo "windows_deps: SDL2_image $image_version" >&2
# shellcheck disable=SC2086
cmake_build "$image_src" "$scratch/sdl2-image-build" $image_flags -DSDL2_DIR="$stage/lib/cmake/SDL2"
mkdir -p "$stage/licenses/SDL2_image" && cp "$image_src/LICENSE.txt" "$stage/licenses/SDL2_image/"

echo "windows_deps: FFmpeg $ffmpeg_version" >&2
mkdir -p "$scratch/ffmpeg-build"
cd "$scratch/ffmpeg-build"
# shellcheck disable=SC2086
"$ffmpeg_src/configure" --prefix="$stage" $ffmpeg_flags >configure.log 2>&1 || {
  tail -n 40 configure.log >&2
  tail -n 40 ffbuild/config.log >&2 || true
  exit 1
}
make -j "$jobs" >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
make install >>make.log 2>&1
mkdir -p "$stage/licenses/FFmpeg"
cp "$ffmpeg_src/LICENSE.md" "$ffmpeg_src/COPYING.LGPLv2.1" "$stage/licenses/FFmpeg/"
# FFmpeg puts its DLLs in bin and its import libraries in lib; SDL does the same.

# Every DLL must stand alone beside the program: no libgcc or winpthread DLL behind it.
for dll in "$stage"/bin/*.dll; do
  if $host-objdump -p "$dll" | grep -qiE 'DLL Name: (libgcc|libwinpthread|libstdc)'; then
    echo "windows_deps: $dll needs a compiler DLL" >&2
    exit 1
  fi
done

touch "$prefix/.complete"
echo "windows_deps: built in $(($(date +%s) - started)) s" >&2
echo "$prefix"
