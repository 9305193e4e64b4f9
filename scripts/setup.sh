#!/usr/bin/env bash
# Installs the Debian 12 packages a command needs, only those missing:
#   setup.sh run   building and playing the game (scripts/run.sh), the demo book included
#   setup.sh test  that, plus what the tests, the sanitizer build, the package check and the
#                  Windows edition (mingw-w64, Wine; scripts/windows_test.sh) need
#                  (the test list takes the run list too: espeak-ng and the other tools that
#                  make the demo book's pictures, voices, sounds and movie are in both)
set -euo pipefail

run_packages=(
  build-essential cmake ninja-build pkg-config libdbus-1-dev
  libsdl2-dev libsdl2-image-dev nlohmann-json3-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libcurl4-openssl-dev libssl-dev
  ffmpeg sox espeak-ng imagemagick fonts-dejavu-core
)
test_packages=(
  git ccache clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  dpkg-dev lintian xvfb xauth
  openssl python3 appstream dbus-daemon
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix wine wine64 zip nasm
)

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: setup.sh run|test" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
