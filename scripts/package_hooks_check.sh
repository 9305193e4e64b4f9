#!/usr/bin/env bash
# Shows that a TOTUPDT built as the package builds it honours no test hook: it does not name
# them, and given both it neither answers its dialogs from the file nor prints them.
# Usage: scripts/package_hooks_check.sh PATH/TO/TOTUPDT
set -euo pipefail
totupdt=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "hook check: $*" >&2; exit 1; }

if grep -a -q -e TOTUPDT_DIALOG_SCRIPT -e TOTUPDT_CA_FILE "$totupdt"; then
  fail "TOTUPDT names a test hook"
fi
printf 'retry\nclose\n' >"$scratch/answers"
# An http:// address fails at once, without the network; the dummy video driver shows no
# dialog, so an unhooked updater writes its dialog to standard error and closes it.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy XDG_RUNTIME_DIR="$scratch" \
  TOTUPDT_DIALOG_SCRIPT="$scratch/answers" TOTUPDT_CA_FILE=/dev/null \
  timeout 60 "$totupdt" --url http://localhost:1/update.ini 2>"$scratch/err") || true
[ -z "$out" ] || fail "TOTUPDT answered its dialogs from the script: $out"
grep -q 'only taking https://' "$scratch/err" || fail "TOTUPDT did not show its own dialog"
echo "package: TOTUPDT honours no test hook"
