#!/usr/bin/env bash
# A crash of the running game: its unhandled-exception filter writes tottles_crash.txt and the
# minidump tottles_crash.dmp into the user folder, and the process ends with the exception's code.
# The crash is a thread the helper starts in the game at address 16 (no test hook in the game):
# the faulting address lies outside every module, so the report's first frame is "?".
source "$(dirname "$0")/common.bash"

user=$work/user
start_game "$user"
grep -q '^data: ' "$user/tottles_log.txt" || fail "no log in the user folder: a GUI program's lines go there"
helper crash || fail "the helper could not start a thread in the game"
code=0
wait "$game" || code=$?
report=$user/tottles_crash.txt
[ -s "$report" ] || fail "no crash report in $user"
head -n 3 "$report" | sed 's/^/   | /'
[ "$(head -n 2 "$report")" = $'Tottles port crash\nexception 0xc0000005 at' ] ||
  fail "the report does not start with the crash and access-violation lines"
[ "$(sed -n 3p "$report")" = "  0x10  ?+0x10" ] || fail "the fault frame is not the raw address"
grep -Eq '^thread [0-9]+ stack:$' "$report" || fail "no stack heading"
frames=$(grep -cE '^  0x[0-9a-f]+  [^ ]+\+0x[0-9a-f]+$' "$report" || true)
[ "$frames" -ge 2 ] && [ "$frames" -le 49 ] || fail "$frames frame lines"
[ "$(head -c 4 "$user/tottles_crash.dmp" 2>/dev/null)" = MDMP ] || fail "no minidump"
# Wine ends the process with the exception code's low byte as the loader's exit status.
[ "$code" -ne 0 ] || fail "the game exited normally after the crash"
echo "   crash report ($frames frames) and minidump written; exit status $code"
