# Shared by the Windows scenario scripts (sourced, not run: windows_test.sh runs only *.sh here).
# Each scenario is `bash SCENARIO BINDIR` with the Wine environment of scripts/windows_test.sh
# (WINEPREFIX, a display); BINDIR holds TOTTLES.EXE and scenario_helper.exe. The book is the demo
# book the Linux build prepared: TOT_DEMO_BOOK, else build/debug/tests/game/demo_book.
set -euo pipefail
bin=$(realpath "${1:?usage: SCENARIO.sh BINDIR}")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
demo=${TOT_DEMO_BOOK:-$root/build/debug/tests/game/demo_book}
if [ ! -f "$demo/PROGRAM/OUTLINE" ] || [ ! -d "$demo/prepared/movies" ]; then
  echo "   no prepared demo book at $demo (set TOT_DEMO_BOOK)"
  exit 1
fi
export WINEDEBUG=${WINEDEBUG:--all}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
# Wine's debugger would wait for a click on its crash dialog; the game's own filter has written
# its files by then.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d"

work=$(mktemp -d)
games=()
cleanup() {
  local pid
  for pid in "${games[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

helper() {
  wine "$bin/scenario_helper.exe" "$@" | tr -d '\r'
}

# start_game USERDIR [OPTIONS...]: the game on the demo book in a window, in the background; its
# process (the Wine loader that waits for it) is in $game.
start_game() {
  local user=$1
  shift
  mkdir -p "$user"
  wine "$bin/TOTTLES.EXE" --data "$demo" --movies "$demo/prepared/movies" \
    --sounds "$demo/prepared/sounds" --userdir "$user" --windowed "$@" \
    >"$user/wine.out" 2>&1 &
  game=$!
  games+=("$game")
  if ! helper wait-window 60000 >/dev/null; then
    echo "   the game's window did not appear"
    tail -n 20 "$user/wine.out" "$user/tottles_log.txt" 2>/dev/null || true
    return 1
  fi
}

# wait_for SECONDS COMMAND...: until the command succeeds; false when the time runs out.
wait_for() {
  local tenths=$(($1 * 10))
  shift
  local i
  for ((i = 0; i < tenths; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

fail() {
  echo "   FAILED: $*"
  exit 1
}
