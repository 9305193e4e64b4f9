#!/usr/bin/env bash
# The native menu bar: attached in a window, its commands (posted as WM_COMMAND, as a click on
# an item sends them) reach the game: Mute, Increase and Decrease rewrite settings.ini; Zoom takes
# the window to full screen without the bar and back with it. Wine keeps a menu to its own process,
# so the items' states are checked inside one (menu_bar_tests), not from here.
source "$(dirname "$0")/common.bash"

user=$work/user
start_game "$user"
[ "$(helper state)" = "normal menu" ] || fail "no menu bar on the window: $(helper state)"
grep -q 'window icon: ready (' "$user/tottles_log.txt" ||
  fail "the window icon was not made from the resource: $(grep 'window icon' "$user/tottles_log.txt")"

settings() { tr -d '\r' 2>/dev/null <"$user/settings.ini" | tr '\n' ' '; }
expect_settings() {
  wait_for 10 bash -c "[ \"\$(cat '$user/settings.ini' 2>/dev/null | tr -d '\r' | tr '\n' ' ')\" = '$1' ]" ||
    fail "after $2 settings.ini holds: $(settings)"
}
helper command 205
expect_settings '[Volume] level=10; mute=1; [Display] mode=fullscreen; ' Mute
helper command 206
expect_settings '[Volume] level=10; mute=0; [Display] mode=fullscreen; ' "Increase while muted"
helper command 207
expect_settings '[Volume] level=9; mute=0; [Display] mode=fullscreen; ' Decrease

helper command 204
wait_for 10 bash -c "[ \"\$(wine '$bin/scenario_helper.exe' state | tr -d '\r')\" = 'normal no-menu' ]" ||
  fail "Zoom: $(helper state)"
helper command 204
wait_for 10 bash -c "[ \"\$(wine '$bin/scenario_helper.exe' state | tr -d '\r')\" = 'normal menu' ]" ||
  fail "Zoom back: $(helper state)"
helper close
wait "$game" || true
echo "   Mute, Increase, Decrease and Zoom reached the game through the menu bar"
