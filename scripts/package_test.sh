#!/usr/bin/env bash
# Builds the Debian package the way a packager would (a plain Release configuration, no
# presets, warnings not fatal, the packager's name as maintainer), has Debian's own checker
# lintian look it over, unpacks it into a scratch root, and starts the unpacked programs: the
# version, and the demo book built by the unpacked vrk and played by the unpacked TOTTLES in its
# replay mode.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
cmake -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOT_BUILD_TESTS=OFF \
  -DTOT_PACKAGE_MAINTAINER="Package Check <package-check@tottles.example.org>" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -f "$build"/tottles_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tottles_*.deb)
echo "package: $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
fail() { echo "package check: $*" >&2; exit 1; }

# Errors and warnings fail the check; lintian's informational notes do not.
lintian --fail-on error,warning --no-tag-display-limit "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log"; fail "lintian finds fault with the package"; }

version=$(sed -n 's/^project(tottles VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dpkg-deb -f "$deb" Version | grep -qx "$version" || fail "package version is not $version"
dpkg-deb -f "$deb" Maintainer | grep -q package-check@ || fail "the packager is not the maintainer"
dpkg-deb -f "$deb" Depends | grep -q libsdl2 || fail "no library dependencies recorded"
for file in usr/games/TOTTLES usr/games/TOTUPDT usr/bin/vrk usr/share/applications/tottles.desktop \
            usr/share/man/man6/TOTTLES.6.gz usr/share/man/man1/vrk.1.gz \
            usr/share/man/man1/TOTUPDT.1.gz usr/share/doc/tottles/copyright \
            usr/share/doc/tottles/changelog.gz \
            usr/share/metainfo/tottles.metainfo.xml usr/share/doc/tottles/LICENSE; do
  [ -e "$root/$file" ] || fail "missing $file"
done
# A new version needs its entry in the changelog.
zcat "$root/usr/share/doc/tottles/changelog.gz" | head -n 1 | grep -q "^tottles ($version)" ||
  fail "the changelog's first entry is not version $version"
for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/tottles.png
  [ -s "$icon" ] || fail "missing the ${size}px icon"
done

[ "$("$root/usr/games/TOTTLES" --version)" = "TOTTLES $version" ] || fail "TOTTLES --version"

demo/build.sh "$root/usr/bin/vrk" "$scratch/demo" >/dev/null
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/games/TOTTLES" --data "$scratch/demo" \
  --prepare "$scratch/cache" >"$scratch/prepare.log" 2>&1 ||
  { cat "$scratch/prepare.log"; fail "the demo's movie and sounds were not prepared"; }
grep -q ' 1 movies (1 soundtracks)' "$scratch/prepare.log" || fail "the demo's intro movie was not prepared"
# The intro plays its movie; a click skips it and the title follows after the page fades.
cat > "$scratch/replay.txt" <<REPLAY
3 dump $scratch/intro.json
4 click 320 240
430 dump $scratch/title.json
431 click 100 410
440 dump $scratch/after-quit.json
REPLAY
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/games/TOTTLES" --data "$scratch/demo" \
  --movies "$scratch/cache/movies" --sounds "$scratch/cache/sounds" --userdir "$scratch/user" \
  --replay "$scratch/replay.txt" >"$scratch/replay.log" 2>&1 ||
  { cat "$scratch/replay.log"; fail "the demo replay did not end cleanly"; }
grep -q '"section": *"Intro"' "$scratch/intro.json" || fail "the demo did not open on its intro"
grep -q '"name": *"IntroMovie"[^}]*"playing": *true' "$scratch/intro.json" ||
  fail "the demo's intro movie did not play"
grep -q '"section": *"Control"' "$scratch/title.json" || fail "the demo did not go on to its title"
[ ! -e "$scratch/after-quit.json" ] || fail "the demo's quit button did not end the book"
appstreamcli validate --no-net "$root/usr/share/metainfo/tottles.metainfo.xml" >/dev/null ||
  fail "the desktop metadata does not validate"
grep -q '<launchable type="desktop-id">tottles.desktop</launchable>' \
  "$root/usr/share/metainfo/tottles.metainfo.xml" || fail "the metadata does not launch tottles.desktop"
# The metadata's screenshots, drawn by the unpacked programs.
scripts/demo_screenshots.sh "$root/usr/bin/vrk" "$root/usr/games/TOTTLES" "$scratch/shots"
for shot in demo-intro demo-title demo-beach; do
  [ "$(identify -format '%wx%h' "$scratch/shots/$shot.png")" = "640x480" ] ||
    fail "screenshot $shot is not a 640x480 picture"
done
scripts/package_hooks_check.sh "$root/usr/games/TOTUPDT"
echo "package: installs and plays the demo book"
