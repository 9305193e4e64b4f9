#!/usr/bin/env bash
# Tests the Windows edition under Wine (64-bit prefix, Xvfb, Wine's virtual desktop):
#   1. every test program of the cross build (ctest --preset windows), without the cases that
#      tests/windows_linux_only.txt keeps to Linux;
#   2. the demo book, built and prepared by the Linux build, read through demo/walk.replay by
#      TOTTLES.EXE --replay and by the Linux TOTTLES: every shot equal pixel for pixel, every
#      state dump equal byte for byte;
#   3. every scenario script in scripts/windows_scenarios/ (crash files, second start, menu
#      commands), each started as `bash SCRIPT BINDIR` with the Wine environment set up.
# The Linux side comes from the Linux debug build (TOT_LINUX_BUILD, default build/debug; the
# programs are built there when missing): the demo book and the movie fixtures that the host's
# ffmpeg makes. Those fixtures are made by the Linux tests; scripts/test.sh runs them first, and
# on its own this script makes them only when the Linux build has none yet (a Linux test added
# later makes its fixture on its next Linux run).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build/windows
jobs=${TOT_JOBS:-2}

export WINEARCH=win64
export WINEPREFIX=${TOT_WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
# The tests choose their own SDL audio drivers (a variable would override their choice); the
# programs started here get the dummy one.
game_env=(env SDL_AUDIODRIVER=dummy)
# No Mono or Gecko installer prompts when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

inner() {
  local status=0
  # One wineserver for the whole run (each program start then costs a fraction of a second),
  # ended with the run whatever happens; one left by an earlier run is reused.
  wineserver -p 2>/dev/null || true
  trap 'wineserver -k 2>/dev/null || true' EXIT
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wine wineboot --init >/dev/null 2>&1
  fi
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1

  echo "== windows: unit tests under Wine"
  local log=$build/ctest.log
  # Verbose, so that the log holds every program's own summary (the case counts below).
  ctest --preset windows -j "$jobs" -V >"$log" 2>&1 || status=$?
  grep -aE 'Test +#[0-9]+: ' "$log" | grep -vE ' Passed +[0-9.]+ sec' | cut -c1-120 || true
  grep -aE 'tests passed|Total Test time' "$log" || true
  # The case counts of the programs that ran (GoogleTest's own summary lines).
  local cases skipped
  cases=$(grep -aoE '\[  PASSED  \] [0-9]+ test' "$log" | awk '{s += $4} END {print s + 0}' || true)
  skipped=$(grep -aoE '\[  SKIPPED \] [0-9]+ test' "$log" | awk '{s += $4} END {print s + 0}' || true)
  echo "   $cases cases passed, $skipped skipped (whole output: $log)"

  echo "== windows: demo replay against the Linux one"
  demo_replay || status=1

  local scenario
  for scenario in scripts/windows_scenarios/*.sh; do
    [ -e "$scenario" ] || continue
    echo "== windows: scenario $(basename "$scenario" .sh)"
    "${game_env[@]}" bash "$scenario" "$build/bin" || status=1
  done
  return "$status"
}

# The demo walk with a shot at every dump, replayed by both editions from the same prepared
# book; their shots and dumps must be the same files.
demo_replay() {
  local work=$build/demo-replay
  rm -rf "$work"
  mkdir -p "$work/linux" "$work/windows"
  awk '{ print } $2 == "dump" { print $1 " shot " $3 ".png" }' demo/walk.replay >"$work/walk.replay"
  local side
  for side in linux windows; do
    local runner=("$linux_tottles")
    [ "$side" = windows ] && runner=("${game_env[@]}" wine "$build/bin/TOTTLES.EXE")
    (cd "$work/$side" && "${runner[@]}" --data "$demo_book" --movies "$demo_book/prepared/movies" \
      --sounds "$demo_book/prepared/sounds" --userdir "$work/$side/user" \
      --replay "$work/walk.replay" >replay.log 2>&1) || {
      echo "   the $side replay failed:"
      tail -n 20 "$work/$side/replay.log"
      return 1
    }
  done
  local failed=0 shots=0 file
  for file in "$work"/linux/*.png "$work"/linux/*[!g]; do
    [ -f "$file" ] || continue
    local name other
    name=$(basename "$file")
    [ "$name" = replay.log ] && continue
    other=$work/windows/$name
    if [ ! -f "$other" ]; then
      echo "   $name: missing from the Windows replay"
      failed=1
    elif [[ $name == *.png ]]; then
      shots=$((shots + 1))
      local differ
      differ=$(compare -metric AE "$file" "$other" null: 2>&1) || true
      if [ "$differ" != 0 ]; then
        echo "   $name: $differ pixels differ"
        failed=1
      fi
    elif ! cmp -s "$file" "$other"; then
      echo "   $name: the state dumps differ"
      diff "$file" "$other" | head -n 10
      failed=1
    fi
  done
  [ "$shots" -gt 0 ] || { echo "   no shots were taken"; failed=1; }
  [ "$failed" = 0 ] && echo "   $shots shots and the dumps equal"
  return "$failed"
}

if [ "${1:-}" = --inner ]; then
  linux_tottles=$2
  demo_book=$3
  export TOT_DEMO_BOOK=$demo_book
  inner
  exit
fi

scripts/windows_build.sh --all

# The Linux side: its TOTTLES, the demo book it prepared and the movie fixtures its tests made.
linux=${TOT_LINUX_BUILD:-$root/build/debug}
if [ ! -x "$linux/src/app/TOTTLES" ] || [ ! -f "$linux/tests/game/demo_book/prepared/movies/movies.manifest" ]; then
  echo "== windows: the Linux programs and the demo book ($linux)"
  cmake --preset debug >/dev/null
  cmake --build --preset debug -j "$jobs" --target TOTTLES vrk demo_book decoder_tests \
    vrk_movie_tests replay_tests
fi
fixtures=$linux/tests/movies/fixtures
if [ ! -d "$fixtures" ]; then
  # The Linux tests that use movie fixtures make them on their first run.
  for program in movies/decoder_tests movies/vrk_movie_tests game/replay_tests; do
    (cd "$linux/tests" && "./$program" >/dev/null 2>&1) || true
  done
fi
mkdir -p "$build/tests/movies/fixtures"
cp -a "$fixtures"/. "$build/tests/movies/fixtures/" 2>/dev/null || true

xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inner "$linux/src/app/TOTTLES" \
  "$linux/tests/game/demo_book"
