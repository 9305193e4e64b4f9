#!/usr/bin/env bash
# Replays the whole demo walk (demo/walk.replay, the one the demo replay tests check) under
# valgrind's memcheck and fails on any invalid access or definite leak. Where valgrind cannot
# run the program ("Illegal opcode": valgrind 3.19 does not know the AVX-512 code libhwy runs,
# which FFmpeg and SDL2_image load through libjxl), it says so and replays the same walk in the
# ASan build with leak detection instead (building that build's TOTTLES when it is missing).
# Uses the debug build's TOTTLES and demo book (cmake --build --preset debug --target demo_book);
# TOTTLES=..., ASAN_TOTTLES=... and DEMO_BOOK=... point elsewhere.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
game=$(realpath -m "${TOTTLES:-build/debug/src/app/TOTTLES}")
asan_game=$(realpath -m "${ASAN_TOTTLES:-build/asan/src/app/TOTTLES}")
demo=$(realpath -m "${DEMO_BOOK:-build/debug/tests/game/demo_book}")
walk=$root/demo/walk.replay
if [ ! -x "$game" ] || [ ! -f "$demo/prepared/movies/movies.manifest" ]; then
  echo "valgrind: needs $game and the prepared demo book in $demo:" \
    "cmake --preset debug && cmake --build --preset debug --target demo_book" >&2
  exit 2
fi
command -v valgrind >/dev/null || { echo "valgrind: valgrind is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tottles_valgrind.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A fresh copy of the book with empty player files, in the folder the walk's dumps go to.
fresh_book() {
  rm -rf "$work/book"
  mkdir -p "$work/book/user"
  cp -r "$demo/VRK" "$demo/PROGRAM" "$work/book/"
  cp -r "$demo/prepared/movies" "$demo/prepared/sounds" "$work/book/"
}
# The walk's last dump: written only when the replay got to its end.
last_dump=$(sed -n 's/^[0-9]* dump //p' "$walk" | tail -1)
walked_to_the_end() {
  [ -f "$work/book/$last_dump" ] && return 0
  echo "valgrind: FAILED: the replay did not reach the walk's last step; its output:"
  tail -20 "$work/out.txt"
  return 1
}
replay_args=(--data "$work/book" --movies "$work/book/movies" --sounds "$work/book/sounds"
  --userdir "$work/book/user" --replay "$walk")

fresh_book
log=$work/memcheck.txt
status=0
(cd "$work/book" && valgrind --error-exitcode=99 --leak-check=full --show-leak-kinds=definite \
  --errors-for-leak-kinds=definite --log-file="$log" "$game" "${replay_args[@]}" \
  >"$work/out.txt" 2>&1) || status=$?

if grep -qE 'Illegal opcode|unhandled instruction bytes' "$log"; then
  echo "valgrind: memcheck stopped on an instruction it does not know (valgrind $(valgrind --version |
    sed 's/valgrind-//') on a processor with AVX-512, inside libhwy):"
  grep -m1 -E 'unhandled instruction bytes' "$log" || true
  grep -m1 -A3 'Illegal opcode' "$log" || true
  echo "valgrind: replaying the same walk in the ASan build with leak detection instead"
  if [ ! -x "$asan_game" ]; then
    if command -v ccache >/dev/null; then
      export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
      export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
    fi
    cmake --preset asan >/dev/null
    cmake --build --preset asan --target TOTTLES -j "$(nproc)"
  fi
  fresh_book
  status=0
  (cd "$work/book" && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 "$asan_game" "${replay_args[@]}" \
    >"$work/out.txt" 2>&1) || status=$?
  if [ "$status" -ne 0 ] || grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/out.txt"; then
    echo "valgrind: FAILED under ASan (exit code $status):"
    grep -A30 -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/out.txt" | head -60 ||
      tail -20 "$work/out.txt"
    exit 1
  fi
  walked_to_the_end || exit 1
  echo "valgrind: the ASan replay of the walk ended cleanly in ${SECONDS}s: no invalid access, no leak"
  exit 0
fi

summary=$(grep -E 'ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|All heap blocks' "$log" |
  sed 's/^==[0-9]*== *//')
echo "$summary"
if [ "$status" -ne 0 ]; then
  echo "valgrind: FAILED (exit code $status); the first reports:"
  grep -B1 -A25 -m3 -E 'Invalid |uninitialised|definitely lost in|Mismatched|Source and destination' \
    "$log" | head -120 || tail -30 "$log"
  tail -5 "$work/out.txt"
  exit 1
fi
walked_to_the_end || exit 1
echo "valgrind: the walk ran to its end under memcheck in ${SECONDS}s with no invalid access and no" \
  "definite leak"
