#!/usr/bin/env bash
# A second start while the game runs: it finds the first copy's window (class SDL_app, same
# program), restores it from the taskbar, brings it to the front and exits with 0; the first
# copy goes on.
source "$(dirname "$0")/common.bash"

start_game "$work/first"
first=$game
helper minimise
wait_for 10 bash -c "[ \"\$(wine '$bin/scenario_helper.exe' state | tr -d '\r')\" = 'minimised menu' ]" ||
  fail "the first window was not minimised: $(helper state)"
code=0
timeout 60 wine "$bin/TOTTLES.EXE" --data "$demo" --movies "$demo/prepared/movies" \
  --sounds "$demo/prepared/sounds" --userdir "$work/second" --windowed \
  >"$work/second.out" 2>&1 || code=$?
[ "$code" = 0 ] || fail "the second start exited with $code"
[ ! -e "$work/second/tottles_log.txt" ] || fail "the second start went on to open its log"
wait_for 10 bash -c "[ \"\$(wine '$bin/scenario_helper.exe' state | tr -d '\r')\" = 'normal menu' ]" ||
  fail "the first window is still $(helper state)"
kill -0 "$first" || fail "the first copy ended"
helper close
wait "$first" || true
echo "   the second start restored the first window and exited with 0"
