#!/usr/bin/env bash
# The programs' resources. Wine does not hold a program to its manifest (it draws Common Controls
# 6 whatever the manifest asks), so the manifest, the icon group and the file version are read
# from the EXE itself.
source "$(dirname "$0")/common.bash"

version=$(sed -nE 's/^project\(tottles VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
check() {  # EXE NAME with-windows-7
  local exe=$1 name=$2 seven=$3
  x86_64-w64-mingw32-objdump -h "$exe" | grep -q ' \.rsrc ' || fail "$name has no resource section"
  local out
  out=$(helper resources "$exe")
  local manifest icons file_version
  manifest=$(sed -n 's/^manifest: //p' <<<"$out")
  icons=$(sed -n 's/^icons: *//p' <<<"$out" | tr ' ' '\n' | sort -n | tr '\n' ' ')
  file_version=$(sed -n 's/^version: //p' <<<"$out")
  local want
  for want in 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
    '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>' \
    'level="asInvoker"' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}'; do
    grep -qF "$want" <<<"$manifest" || fail "$name's manifest lacks $want"
  done
  local id
  for id in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
    1f676c76-80e1-4239-95bb-83d0f6d0da78; do
    if [ "$seven" = yes ]; then
      grep -qF "{$id}" <<<"$manifest" || fail "$name's manifest does not list {$id}"
    else
      ! grep -qF "{$id}" <<<"$manifest" || fail "$name's manifest lists {$id}"
    fi
  done
  [ "$icons" = "16x32 24x32 32x32 48x32 64x32 96x32 128x32 256x32 " ] ||
    fail "$name's icon group 1 holds: $icons"
  [ "$file_version" = "$version" ] || fail "$name's file version is $file_version, not $version"
  echo "   $name: manifest, 8 icons of 32 bits, file version $file_version"
}
check "$bin/TOTTLES.EXE" TOTTLES.EXE yes
if [ -e "$bin/TOTUPDT.EXE" ]; then
  check "$bin/TOTUPDT.EXE" TOTUPDT.EXE no
fi
