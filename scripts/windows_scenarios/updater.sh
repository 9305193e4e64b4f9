#!/usr/bin/env bash
# TOTUPDT.EXE under Wine against a local HTTPS server (tests/updater/https_server.py) at
# https://localhost, its real task dialogs pressed by the test build's dialog script
# (TOTUPDT_DIALOG_SCRIPT) and every dialog checked as "kind|icon|main|content|buttons|answer".
#   scripts/windows_scenarios/updater.sh BINDIR
# BINDIR holds TOTUPDT.EXE (built with TOT_TEST_HOOKS), stand_in_game.exe and
# stand_in_installer.exe. WinHTTP trusts only the system's certificates, and Wine reads the
# host's: the server's throw-away certificate is added to the host's store for this run and
# taken out again at the end (this needs root). Exits non-zero when any case fails.
# TOT_KEEP_SCENARIO=1 keeps the work folder (each case's answers, dialogs and standard error).
set -euo pipefail
bin=$(cd "${1:?usage: updater.sh BINDIR}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
wine=${WINE:-wine}
export WINEARCH=win64 WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-$bin/../wineprefix}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi
for program in TOTUPDT.EXE stand_in_game.exe stand_in_installer.exe; do
  [ -f "$bin/$program" ] || { echo "   $bin/$program is missing"; exit 1; }
done
store=/usr/local/share/ca-certificates
if [ ! -w "$store" ]; then
  echo "   the server's certificate must go into $store for Wine to trust it: run as root"
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/totupdt-scenarios.XXXXXX")
trusted=$store/totupdt-scenario-$$.crt
key='HKLM\SOFTWARE\Quillworks\Tottles Duvevuzuz Game (x64)'
# Wine hands web addresses to the programs this value lists: a stand-in records them.
browsers='HKCU\Software\Wine\WineBrowser'
old_browsers=$("$wine" reg query "$browsers" /v Browsers 2>/dev/null | tr -d '\r' |
  sed -n 's/^ *Browsers *REG_SZ *//p' || true)
server_pid=""
holder_pid=""
cleanup() {
  set +e
  exec 3>&- 4>&- 5>&-
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null
  # shellcheck disable=SC2086 # the list of the servers' process ids
  [ -n "$server_pid" ] && kill $server_pid 2>/dev/null
  "$wine" reg delete "$key" /f >/dev/null 2>&1
  if [ -n "$old_browsers" ]; then
    "$wine" reg add "$browsers" /v Browsers /d "$old_browsers" /f >/dev/null 2>&1
  else
    "$wine" reg delete "$browsers" /v Browsers /f >/dev/null 2>&1
  fi
  rm -f "$trusted"
  flock /tmp/ca-certificates.lock update-ca-certificates >/dev/null 2>&1 || true
  if [ -n "${TOT_KEEP_SCENARIO:-}" ]; then echo "   kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

certificate() {  # certificate FOLDER: a key and a certificate for localhost
  mkdir -p "$1"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
    -subj /CN=localhost -addext subjectAltName=DNS:localhost \
    -keyout "$1/key.pem" -out "$1/cert.pem" 2>/dev/null
}
certificate "$work/trusted"
certificate "$work/stranger"
cp "$work/trusted/cert.pem" "$trusted"
flock /tmp/ca-certificates.lock update-ca-certificates >/dev/null 2>&1

# serve CERTFOLDER FD: the server on www, running while the file descriptor FD stays open; its
# port goes to $work/port.FD.
www=$work/www
mkdir -p "$www"
serve() {
  mkfifo "$work/in.$2"
  python3 "$root/tests/updater/https_server.py" "$1/cert.pem" "$1/key.pem" "$www" \
    <"$work/in.$2" >"$work/port.$2" 2>>"$work/server.err" &
  server_pid="$server_pid $!"
  eval "exec $2>\"$work/in.$2\""
  local tries=0
  until [ -s "$work/port.$2" ] || [ $tries -ge 100 ]; do sleep 0.1; tries=$((tries + 1)); done
}
serve "$work/trusted" 3
serve "$work/stranger" 4
port=$(head -n1 "$work/port.3")
stranger_port=$(head -n1 "$work/port.4")
url() { echo "https://localhost:$port/$1"; }

# The install folder: the updater beside a game of version 1.1.1.0.
install=$work/install
mkdir -p "$install"
cp "$bin/TOTUPDT.EXE" "$install/"
cp "$bin/stand_in_game.exe" "$install/TOTTLES.EXE"
installer=$bin/stand_in_installer.exe
cp "$installer" "$www/TottlesSetup.exe"
size=$(stat -c %s "$installer")
sha=$(sha256sum "$installer" | cut -d' ' -f1)
printf 'Whats new: everything.\n' >"$www/whatsnew.txt"
export STAND_IN_INSTALLER_RECORD
STAND_IN_INSTALLER_RECORD=$(winepath -w "$work/installer.log" 2>/dev/null)
temp=$(winepath -u "$("$wine" cmd /c 'echo %TEMP%' 2>/dev/null | tr -d '\r')" 2>/dev/null)/TottlesUpdate
temp_windows=$(winepath -w "$temp" 2>/dev/null)

request_count() {
  if [ -f "$www/requests.log" ]; then wc -l <"$www/requests.log"; else echo 0; fi
}

failures=0
fail() {
  echo "   FAIL $current: $*"
  failures=$((failures + 1))
}

# run CASE [ENV=VALUE...] -- ANSWERS... -- ARGS...: TOTUPDT.EXE with the answers; its dialogs go
# to $work/CASE.out, its exit code to $code.
run() {
  current=$1
  shift
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  : >"$work/$current.answers"
  while [ "$1" != -- ]; do echo "$1" >>"$work/$current.answers"; shift; done
  shift
  rm -f "$work/installer.log"
  rm -rf "$temp"
  requests_before=$(request_count)
  code=0
  (cd "$install" && env TOTUPDT_DIALOG_SCRIPT="$(winepath -w "$work/$current.answers" 2>/dev/null)" \
    "${env[@]}" timeout 120 "$wine" TOTUPDT.EXE "$@" >"$work/$current.out" 2>"$work/$current.err") ||
    code=$?
  tr -d '\r' <"$work/$current.out" >"$work/$current.lines"
}
expect_code() {
  [ "$code" = "$1" ] || fail "exit code $code, expected $1"
}
expect_line() {
  grep -qxF -- "$1" "$work/$current.lines" || {
    fail "no dialog '$1'"
    sed 's/^/        /' "$work/$current.lines"
  }
}
expect_dialogs() {  # the number of dialogs shown
  local count
  count=$(wc -l <"$work/$current.lines")
  [ "$count" = "$1" ] || fail "$count dialogs, expected $1"
}
expect_no_requests() {
  local now
  now=$(request_count)
  [ "$now" = "$requests_before" ] || fail "$((now - requests_before)) requests reached the server"
}
expect_left_behind() {  # the names in the temporary folder
  local left
  left=$(find "$temp" -mindepth 1 -maxdepth 1 -printf '%f ' 2>/dev/null || true)
  [ "$left" = "$1" ] || fail "left in the temporary folder: '$left', expected '$1'"
}
expect_not_started() {
  [ ! -e "$work/installer.log" ] || fail "the installer was started"
}

checking='progress|information|Checking for updates...|Contacting the update server.|Cancel|'
up_to_date="message|information|Tottles Duvevuzuz Game (x64) is up to date!|You're running the latest version! There is no need to update.|Close|close"
retry_links='Restart download,Open GitHub page,Close'
mb=$(awk -v s="$size" 'BEGIN { printf "%.1f MB", s / 1048576 }')
describe() {  # describe NAME [EXTRA LINES]: an update description offering version 1.2.0.1
  printf '[wiseupdate]\nversion=1.2.0.1\ninstall=%s\n%s' "$(url TottlesSetup.exe)" "${2:-}" >"$www/$1"
}

echo "   server at https://localhost:$port, temporary folder $temp_windows"

current=up_to_date
printf '\xef\xbb\xbf[WiseUpdate]\r\nVersion=1.1.1.0\r\nInstall=%s\r\n' "$(url TottlesSetup.exe)" \
  >"$www/same.ini"
run up_to_date -- close -- --url "$(url same.ini)"
expect_code 0
expect_line "$checking"
expect_line "$up_to_date"
grep -qF "/same.ini TottlesAdventureGameUpdater/1.0 no-cache" "$www/requests.log" ||
  fail "the request lacks the user agent or the no-cache header"

describe newer.ini "size=$size
sha256=$sha
readme=$(url whatsnew.txt)
"
offer="offer|information|New update available!|New version: 1.2.0.1\\nSize: $mb\\n\\n<a href=\"whatsnew\">See what's new</a>|Download and install,Cancel"
run declined -- cancel -- /URL "$(url newer.ini)"
expect_code 0
expect_line "$offer|cancel"
expect_dialogs 2
expect_not_started
expect_left_behind ""

run installed -- install -- --url "$(url newer.ini)"
expect_code 0
expect_line "$offer|install"
expect_line "progress|information|Downloading...|0.0 of $mb downloaded|Cancel|"
expect_dialogs 3
for _ in $(seq 50); do [ -s "$work/installer.log" ] && break; sleep 0.2; done
[ "$(tr -d '\r' <"$work/installer.log" 2>/dev/null)" = "ran in ${temp_windows%\\}" ] ||
  fail "installer record: '$(cat "$work/installer.log" 2>/dev/null)', expected 'ran in $temp_windows'"
cmp -s "$temp/TottlesSetup.exe" "$installer" || fail "the installer was not kept as served"
expect_left_behind "TottlesSetup.exe "

# A download that is no program: it stays for the player, who is told where it is.
printf 'not a program\r\n' >"$www/Broken.exe"
printf '[wiseupdate]\nversion=2\ninstall=%s\nsize=15\nsha256=%s\n' "$(url Broken.exe)" \
  "$(sha256sum "$www/Broken.exe" | cut -d' ' -f1)" >"$www/broken.ini"
run not_a_program -- install close -- --url "$(url broken.ini)"
expect_code 1
expect_line "message|error|Failed to open installer|We've downloaded the update to:\\n$temp_windows\\Broken.exe\\n\\nPlease run the installer manually.|Close|close"
expect_left_behind "Broken.exe "

# Wrong sizes and digests: the file is gone, nothing is started, the retry link is offered.
while IFS='|' read -r name extra main text; do
  describe "$name.ini" "$extra"
  run "$name" -- install close -- --url "$(url "$name.ini")"
  expect_code 1
  expect_line "message|error|$main|$text\\n\\nThe file has been removed. Please try again.|$retry_links|close"
  expect_not_started
  expect_left_behind ""
done <<CASES
size_smaller|size=$((size - 1000))|Corrupted download.|File size does not match compared to what was declared.
size_larger|size=$((size + 1))|Corrupted download.|File size does not match compared to what was declared.
checksum|sha256=$(printf x | sha256sum | cut -d' ' -f1)|Invalid checksum|The update retrieved does not correspond to the expected checksum.
CASES

run http_refused -- close -- --url "http://localhost:$port/same.ini"
expect_code 1
expect_line "message|error|Failed to fetch updates|The updater is only taking https:// addresses (address used: http://localhost:$port/same.ini).|$retry_links|close"
expect_no_requests

run stranger -- close -- --url "https://localhost:$stranger_port/same.ini"
expect_code 1
grep -q '^message|error|Failed to fetch updates|Failed to connect to update server (error [0-9]*)\. ' \
  "$work/$current.lines" || fail "a certificate nobody trusts was accepted: $(cat "$work/$current.lines")"

run not_found -- close -- --url "$(url missing.ini)"
expect_code 1
expect_line "message|error|Failed to fetch updates|Couldn't find the update file from the server (404 Not Found)|$retry_links|close"

printf '[wiseupdate]\nversion=1.1.1.0\ninstall=%s\n' "$(url TottlesSetup.exe)" >"$www/target.ini"
run redirect -- close -- --url "$(url redirect/target.ini)"
expect_code 0
expect_line "$up_to_date"
run redirect_http -- close -- --url "$(url redirect-http)"
expect_code 1
grep -q '^message|error|Failed to fetch updates|Failed to connect to update server (error ' \
  "$work/$current.lines" || fail "a redirect to http:// was followed: $(cat "$work/$current.lines")"

# Cancel pressed in the progress dialog while the installer trickles in.
describe slow.ini "size=$size"
sed -i "s|install=.*|install=$(url slow/TottlesSetup.exe)|" "$www/slow.ini"
run cancelled -- install progress:cancel close -- --url "$(url slow.ini)"
expect_code 1
expect_line "progress|information|Downloading...|0.0 of $mb downloaded|Cancel|progress:cancel"
expect_line "message|information|Failed to download update|You have chosen to stop the download.|$retry_links|close"
expect_not_started
expect_left_behind ""

# hold NAME: a process holding the named mutex until the end of the case.
hold() {
  mkfifo "$work/hold.in"
  "$wine" "$bin/stand_in_game.exe" hold "$1" <"$work/hold.in" >"$work/hold.out" 2>/dev/null &
  holder_pid=$!
  exec 5>"$work/hold.in"
  for _ in $(seq 100); do grep -q locked "$work/hold.out" 2>/dev/null && return; sleep 0.1; done
  echo "   the stand-in game could not take $1"
  return 1
}
release() {
  exec 5>&-
  wait "$holder_pid" 2>/dev/null || true
  holder_pid=""
  rm -f "$work/hold.in" "$work/hold.out"
}

hold 'Local\TottlesAdventureGame_x64_Quillworks'
run game_running -- install retry close -- --url "$(url newer.ini)"
release
expect_code 0
waiting="message|warning|Before we can continue...|You need to close Tottles Duvevuzuz Game before proceeding.|Try again,Close"
expect_line "$waiting|retry"
expect_line "$waiting|close"
expect_not_started
grep -q "TottlesSetup.exe" <(tail -n +"$((requests_before + 1))" "$www/requests.log") &&
  fail "the installer was fetched while the game ran"

hold 'Local\TottlesAdventureGame_x64_Updater'
run second_instance -- close -- --url "$(url same.ini)"
release
expect_code 0
expect_dialogs 0
expect_no_requests

# The registry's values, taken only as plain strings.
"$wine" reg add "$key" /v UpdateURL /t REG_SZ /d "$(url same.ini)" /f >/dev/null 2>&1
run registry -- close --
expect_code 0
expect_line "$up_to_date"
"$wine" reg add "$key" /v UpdateURL /t REG_EXPAND_SZ /d "$(url same.ini)" /f >/dev/null 2>&1
run registry_expandable -- close --
expect_code 1
expect_no_requests
grep -q '^message|error|Failed to fetch updates|Failed to connect to update server' \
  "$work/$current.lines" || fail "not the built-in address: $(cat "$work/$current.lines")"
"$wine" reg add "$key" /v UpdateURL /t REG_SZ /d "https://localhost:$port/$(head -c 5000 /dev/zero | tr '\0' a)" /f >/dev/null 2>&1
run registry_too_long -- close --
expect_code 1
expect_no_requests
"$wine" reg delete "$key" /f >/dev/null 2>&1

# The web page button and the offer's links reach the browser; a page that is no web address
# is not opened.
# shellcheck disable=SC2016 # $1 belongs to the stand-in browser
printf '#!/bin/sh\necho "$1" >>"%s"\n' "$work/browser.log" >"$work/browser.sh"
chmod +x "$work/browser.sh"
"$wine" reg add "$browsers" /v Browsers /d "$work/browser.sh" /f >/dev/null 2>&1
opened() {  # opened ADDRESS...: what the browser was given, in that order
  local want
  want=$(printf '%s\n' "$@")
  for _ in $(seq 50); do [ "$(cat "$work/browser.log" 2>/dev/null)" = "$want" ] && break; sleep 0.1; done
  [ "$(cat "$work/browser.log" 2>/dev/null)" = "$want" ] ||
    fail "the browser got '$(cat "$work/browser.log" 2>/dev/null)', expected '$want'"
  rm -f "$work/browser.log"
}
"$wine" reg add "$key" /v WebPage /t REG_SZ /d https://home.example/ /f >/dev/null 2>&1
run web_page -- web -- --url "http://localhost:$port/same.ini"
expect_code 1
opened https://home.example/
"$wine" reg add "$key" /v WebPage /t REG_SZ /d 'file:///C:/windows/win.ini' /f >/dev/null 2>&1
run web_page_not_web -- web -- --url "http://localhost:$port/same.ini"
sleep 1
opened
"$wine" reg delete "$key" /f >/dev/null 2>&1
run offer_links -- link:https://link.example/notes link:ftp://link.example/x cancel -- \
  --url "$(url newer.ini)"
expect_code 0
expect_dialogs 4
opened https://link.example/notes

# Message boxes where the system has no task dialogs.
run boxes TOTUPDT_NO_TASK_DIALOG=1 -- retry close -- --url "http://localhost:$port/same.ini"
expect_code 1
expect_dialogs 4
grep -c '^message|error|Failed to fetch updates|The updater is only taking https://' \
  "$work/$current.lines" | grep -qx 2 || fail "the retry box did not retry: $(cat "$work/$current.lines")"
run boxes_offer TOTUPDT_NO_TASK_DIALOG=1 -- cancel -- --url "$(url newer.ini)"
expect_code 0
expect_line "offer|information|New update available!|New version: 1.2.0.1\\nSize: $mb|Download and install,Cancel|cancel"

if [ "$failures" = 0 ]; then
  echo "   all updater cases passed"
else
  echo "   $failures updater checks failed"
  exit 1
fi
