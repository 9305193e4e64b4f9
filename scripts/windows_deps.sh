#!/bin/sh
# Builds the Windows DLLs the cross build links, each from Debian's own source package with the
# x86_64-w64-mingw32 compilers: SDL2, SDL2_image (PNG through libpng and zlib, linked into it)
# and a minimal FFmpeg. SDL2 and FFmpeg are at the versions the Linux build uses.
#
# Everything lives outside the repository, so a clean clone (CI included) reuses it:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/tottles/windows-deps/
#     <package>-<key>/   one package, keyed by its version, its build flags and the compiler
#     <key>/             the set the build uses: bin/*.dll, lib/ (import libraries, CMake and
#                        pkg-config files), include/, licenses/<package>/
# A changed flag rebuilds only its package. The set's folder is printed on the last line.
#
#   scripts/windows_deps.sh            build what is missing, print the folder
#   scripts/windows_deps.sh --print    print the folder only (exit 1 when it is not built)
set -eu

jobs=${TOT_JOBS:-2}
host=x86_64-w64-mingw32
cache_root=${TOT_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tottles/windows-deps}

# The versions of the Debian packages the Linux build compiles against.
installed_version() { dpkg-query -W -f='${source:Version}' "$1"; }
sdl_version=$(installed_version libsdl2-dev)
ffmpeg_version=$(installed_version libavcodec-dev)
image_version=$(installed_version libsdl2-image-dev)
zlib_version=$(installed_version zlib1g-dev)
png_version=$(installed_version libpng-dev)
compiler=$($host-gcc -dumpfullversion)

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
zlib_flags="-O2 static"
png_flags="-DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF"
# libpng, not stb_image: stb_image turns an 8-bit palettized PNG into RGB, and vrk reads the
# palettes of such pictures.
image_flags="-DBUILD_SHARED_LIBS=ON -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_VENDORED=OFF
 -DSDL2IMAGE_DEPS_SHARED=OFF -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF
 -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JPG_SAVE=OFF
 -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF"

hash16() { printf '%s\n' "$1" | sha256sum | cut -c1-16; }
sdl_key=sdl2-$(hash16 "$sdl_version $sdl_flags $compiler")
ffmpeg_key=ffmpeg-$(hash16 "$ffmpeg_version $ffmpeg_flags $compiler")
image_key=sdl2-image-$(hash16 "$image_version $image_flags $zlib_version $zlib_flags $png_version $png_flags $compiler $sdl_key")
set_key=$(hash16 "$sdl_key $ffmpeg_key $image_key")
prefix=$cache_root/$set_key

if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
if [ "${1:-}" = "--print" ]; then
  echo "windows_deps: not built yet ($prefix)" >&2
  exit 1
fi

mkdir -p "$cache_root"
# One builder at a time; a second caller waits and then finds the finished folders.
exec 9>"$cache_root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

started=$(date +%s)
scratch=$(mktemp -d "$cache_root/build.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# A fresh Debian lists only binary packages: enable the source lines of its own mirrors once.
ensure_sources() {
  if [ -n "$(apt-cache showsrc --only-source libsdl2 2>/dev/null | head -n1)" ]; then return; fi
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "windows_deps: enabling Debian's source lines (deb-src) for apt-get source" >&2
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] && "${sudo_cmd[@]}" sed -i 's/^Types: deb$/Types: deb deb-src/' "$file"
  done
  if [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src ' /etc/apt/sources.list; then
    sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee -a /etc/apt/sources.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
}

# The sources of a package, fetched with apt's own client (deb-src lines must be enabled): the
# version asked for, or when the mirror no longer has that one, the newest it has.
fetch() { # source package, version, folder pattern
  mkdir -p "$scratch/src"
  versions="$2 $(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' |
    sort -rV)"
  for version in $versions; do
    if (cd "$scratch/src" && apt-get source --only-source "$1=$version" >"$1.log" 2>&1); then
      [ "$version" = "$2" ] || echo "windows_deps: $1 $2 is gone from the mirror; $version instead" >&2
      find "$scratch/src" -maxdepth 1 -type d -name "$3" | head -n1
      return
    fi
  done
  cat "$scratch/src/$1.log" >&2
  echo "windows_deps: apt-get source $1 failed (are deb-src lines enabled?)" >&2
  exit 1
}
ensure_sources

# C libraries: the win32-model compiler (nothing here needs C++ threads), libgcc linked in.
toolchain() { # prefix the packages are found in
  cat >"$scratch/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc)
set(CMAKE_CXX_COMPILER $host-g++)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $*)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc")
EOF
}

# (POSIX sh has no local variables: the function's own carry its prefix.)
cmake_build() { # source folder, install prefix, flags...
  cb_src=$1
  cb_into=$2
  shift 2
  cb_build=$scratch/build-$(basename "$cb_src")
  cmake -S "$cb_src" -B "$cb_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$scratch/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$cb_into" \
    -DCMAKE_PREFIX_PATH="$cb_into" "$@" >"$cb_build.log" 2>&1 || { tail -n 40 "$cb_build.log" >&2; exit 1; }
  cmake --build "$cb_build" -j "$jobs" >>"$cb_build.log" 2>&1 || { tail -n 40 "$cb_build.log" >&2; exit 1; }
  cmake --install "$cb_build" >>"$cb_build.log" 2>&1
}

# Each package installs straight into its final folder (pkg-config files name it) and only
# counts once .complete is written.
begin() { rm -rf "$1" && mkdir -p "$1/licenses"; }

if [ ! -f "$cache_root/$sdl_key/.complete" ]; then
  echo "windows_deps: SDL2 $sdl_version" >&2
  into=$cache_root/$sdl_key
  begin "$into"
  src=$(fetch libsdl2 "$sdl_version" 'libsdl2-2*')
  toolchain "$into"
  # shellcheck disable=SC2086
  cmake_build "$src" "$into" $sdl_flags
  mkdir -p "$into/licenses/SDL2" && cp "$src/LICENSE.txt" "$into/licenses/SDL2/"
  touch "$into/.complete"
fi

if [ ! -f "$cache_root/$image_key/.complete" ]; then
  echo "windows_deps: SDL2_image $image_version with libpng $png_version, zlib $zlib_version" >&2
  into=$cache_root/$image_key
  begin "$into"
  # zlib and libpng are linked into SDL2_image.dll; their static libraries stay in scratch.
  statics=$scratch/static
  toolchain "$statics" "$cache_root/$sdl_key"
  src=$(fetch zlib "$zlib_version" 'zlib-*')
  # Debian's zlib source has no Windows resource script, which zlib's CMake needs for its DLL;
  # the static library is a plain compile.
  mkdir -p "$statics/lib" "$statics/include" "$scratch/build-zlib"
  for unit in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
    inflate inftrees trees uncompr zutil; do
    $host-gcc -O2 -c "$src/$unit.c" -o "$scratch/build-zlib/$unit.o"
  done
  $host-ar rcs "$statics/lib/libz.a" "$scratch"/build-zlib/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$statics/include/"
  mkdir -p "$into/licenses/zlib" && sed -n '/Copyright notice/,$p' "$src/README" >"$into/licenses/zlib/LICENSE"
  src=$(fetch libpng1.6 "$png_version" 'libpng1.6-*')
  # shellcheck disable=SC2086
  cmake_build "$src" "$statics" $png_flags -DZLIB_ROOT="$statics" -DZLIB_LIBRARY="$statics/lib/libz.a"
  mkdir -p "$into/licenses/libpng" && cp "$src/LICENSE" "$into/licenses/libpng/"
  src=$(fetch libsdl2-image "$image_version" 'libsdl2-image-*')
  # shellcheck disable=SC2086
  cmake_build "$src" "$into" $image_flags -DSDL2_DIR="$cache_root/$sdl_key/lib/cmake/SDL2" \
    -DCMAKE_PREFIX_PATH="$statics;$cache_root/$sdl_key" -DZLIB_LIBRARY="$statics/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="$statics/include" -DPNG_LIBRARY="$statics/lib/libpng16.a" \
    -DPNG_PNG_INCLUDE_DIR="$statics/include"
  mkdir -p "$into/licenses/SDL2_image" && cp "$src/LICENSE.txt" "$into/licenses/SDL2_image/"
  touch "$into/.complete"
fi

if [ ! -f "$cache_root/$ffmpeg_key/.complete" ]; then
  echo "windows_deps: FFmpeg $ffmpeg_version" >&2
  into=$cache_root/$ffmpeg_key
  begin "$into"
  src=$(fetch ffmpeg "$ffmpeg_version" 'ffmpeg-*')
  mkdir -p "$scratch/build-ffmpeg"
  cd "$scratch/build-ffmpeg"
  # shellcheck disable=SC2086
  "$src/configure" --prefix="$into" $ffmpeg_flags >configure.log 2>&1 || {
    tail -n 40 configure.log >&2
    tail -n 40 ffbuild/config.log >&2 || true
    exit 1
  }
  make -j "$jobs" >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
  make install >>make.log 2>&1
  mkdir -p "$into/licenses/FFmpeg"
  cp "$src/LICENSE.md" "$src/COPYING.LGPLv2.1" "$into/licenses/FFmpeg/"
  cd "$cache_root"
  touch "$into/.complete"
fi

# The set: hard links to the packages' files, in one tree.
rm -rf "$prefix"
mkdir -p "$prefix"
for package in "$sdl_key" "$image_key" "$ffmpeg_key"; do
  cp -al "$cache_root/$package/." "$prefix/"
done
rm -f "$prefix/.complete"

# Every DLL must stand alone beside the program: no libgcc or winpthread DLL behind it.
for dll in "$prefix"/bin/*.dll; do
  if $host-objdump -p "$dll" | grep -qiE 'DLL Name: (libgcc|libwinpthread|libstdc|zlib|libpng)'; then
    echo "windows_deps: $dll needs a DLL that is not shipped" >&2
    exit 1
  fi
done
touch "$prefix/.complete"
echo "windows_deps: ready in $(($(date +%s) - started)) s" >&2
echo "$prefix"
