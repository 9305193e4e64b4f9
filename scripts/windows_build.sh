#!/usr/bin/env bash
# The 64-bit Windows edition, cross-compiled with mingw-w64:
#   scripts/windows_build.sh          SDL2, SDL2_image and FFmpeg when not built yet
#                                     (scripts/windows_deps.sh), then TOTTLES.EXE, vrk.exe and
#                                     TOTUPDT.EXE and the zip build/windows/tottles-windows-x64.zip
#   scripts/windows_build.sh --all    the same, and every test program too (scripts/windows_test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${TOT_JOBS:-2}
targets=(TOTTLES vrk)
if [ "${1:-}" = "--all" ]; then
  targets=(all)
fi

TOT_WINDOWS_DEPS=$(scripts/windows_deps.sh | tail -n1)
export TOT_WINDOWS_DEPS
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi

build=build/windows
mkdir -p build
cmake --preset windows >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
# The updater's program exists once its Windows services do.
if grep -q '^build TOTUPDT' "$build/build.ninja" 2>/dev/null ||
  grep -q 'TOTUPDT\.EXE' "$build/build.ninja" 2>/dev/null; then
  programs=(TOTTLES.EXE vrk.exe TOTUPDT.EXE)
  [ "${targets[0]}" = all ] || targets+=(TOTUPDT)
else
  programs=(TOTTLES.EXE vrk.exe)
fi
cmake --build --preset windows -j "$jobs" --target "${targets[@]}"

# The zip: the programs, the DLLs they load, the licences of those and the README.
stage=$build/package/tottles-windows-x64
rm -rf "$build/package"
mkdir -p "$stage/licenses"
# The programs without their symbol tables (a crash report names module and offset).
for program in "${programs[@]}"; do
  x86_64-w64-mingw32-strip --strip-unneeded -o "$stage/$program" "$build/bin/$program"
done
cp "$TOT_WINDOWS_DEPS"/bin/*.dll "$stage/"
cp -r "$TOT_WINDOWS_DEPS"/licenses/. "$stage/licenses/"
cp LICENSE "$stage/LICENSE.txt"
cp README.md "$stage/README.md"
zip_file=$build/tottles-windows-x64.zip
rm -f "$zip_file"
(cd "$build/package" && zip -qr -X "../tottles-windows-x64.zip" tottles-windows-x64)
echo "windows: $zip_file ($(du -h "$zip_file" | cut -f1)): ${programs[*]}"
