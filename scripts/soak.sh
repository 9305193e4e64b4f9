#!/usr/bin/env bash
# Random play on the demo book for MINUTES (default 60) in the game's headless replay mode: the
# intro and its skip, signing in, clicks, drags, keys and page turns, from a seed it prints.
# Fails on a crash, a script error the book's own walk does not make, or resident memory growing
# by more than 5 MB after the first cycle. SEED=N (or a second argument) and CYCLES=N repeat a run.
# Uses the debug build's TOTTLES and demo book (cmake --build --preset debug --target demo_book);
# TOTTLES=... and DEMO_BOOK=... point elsewhere, SOAK_KEEP=DIR keeps the script and dumps.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
seed=${2:-${SEED:-}}
game=${TOTTLES:-build/debug/src/app/TOTTLES}
demo=${DEMO_BOOK:-build/debug/tests/game/demo_book}
if [ ! -x "$game" ] || [ ! -f "$demo/prepared/movies/movies.manifest" ]; then
  echo "soak: needs $game and the prepared demo book in $demo:" \
    "cmake --preset debug && cmake --build --preset debug --target demo_book" >&2
  exit 2
fi
args=("$minutes" --game "$game" --demo "$demo")
[ -n "$seed" ] && args+=(--seed "$seed")
[ -n "${CYCLES:-}" ] && args+=(--cycles "$CYCLES")
[ -n "${SOAK_KEEP:-}" ] && args+=(--keep "$SOAK_KEEP")
exec python3 scripts/soak.py "${args[@]}"
