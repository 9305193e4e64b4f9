#!/usr/bin/env bash
# Builds and runs every test: the normal (debug) build, the ASan+UBSan build, the threaded tests
# under TSan, the run command's build, then the Debian package as a packager builds it,
# installed into a scratch root and started, and last the Windows edition under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test

jobs=$(nproc)

# Three builds of the same sources (debug, sanitizers, package): ccache shares what they have in
# common and what an earlier run of any clone compiled. Paths are taken relative to the checkout.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi

if command -v clang-format >/dev/null; then
  echo "== format check"
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi

# The house names (.clang-tidy) on the sources this branch changed since it left main (all of
# them would take a quarter of an hour); clang-tidy reads the flags from the debug build's
# compile_commands.json, and checks the headers of src/ a changed source includes.
if command -v clang-tidy >/dev/null; then
  echo "== names check"
  cmake --preset debug >/dev/null
  base=$(git merge-base HEAD main 2>/dev/null || git rev-parse HEAD~1)
  mapfile -t changed < <(git diff --name-only --diff-filter=AM "$base" -- 'src/*.cpp' |
    grep -vE '^src/(platform|updater)/' || true)
  if [ "${#changed[@]}" -gt 0 ]; then
    clang-tidy -p build/debug --quiet --extra-arg=-Wno-unknown-warning-option "${changed[@]}"
  fi
fi

# ctest's own lines are several hundred characters wide; its full output goes to a log and the
# terminal gets the failures (name and reason, cut to fit) and the totals.
summarise() {
  local log=$1
  grep -E ' Test +#[0-9]+: ' "$log" | grep -vE '[ *](Passed|Skipped) +[0-9.]+ sec' |
    sed -E 's/^.*Test +#[0-9]+: ([^ ]*)[ .]*\**(.*)$/  FAILED \1: \2/' | cut -c1-120 || true
  grep -E 'tests passed|Total Test time' "$log" || true
}

for preset in debug asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  log=build/$preset/ctest.log
  status=0
  ctest --preset "$preset" -j "$jobs" >"$log" 2>&1 || status=$?
  summarise "$log"
  if [ "$status" -ne 0 ]; then
    echo "== $preset: tests failed; the whole output is in $log"
    exit "$status"
  fi
  if [ "$preset" = debug ]; then
    # Two minutes of random play on the demo book the debug tests built.
    echo "== debug: soak"
    scripts/soak.sh 2
  fi
done

# The tests that use threads (the mixer's audio thread, the decoders, the preparation's soundtrack
# workers) under ThreadSanitizer:
# about half a minute on a warm ccache.
echo "== tsan: build and test"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
log=build/tsan/ctest.log
status=0
ctest --preset tsan -j "$jobs" >"$log" 2>&1 || status=$?
summarise "$log"
if [ "$status" -ne 0 ]; then
  echo "== tsan: tests failed; the whole output is in $log"
  exit "$status"
fi

# The fuzz targets build (clang, ASan, UBSan) and run: each over its hand-written seeds, then a
# short fixed-seed run from nothing. The campaign itself is scripts/fuzz.sh.
echo "== fuzz: build and smoke run"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
for target in $(cat build/fuzz/fuzzers.txt); do
  bin=build/fuzz/fuzz/$target
  seeds=(fuzz/seeds/"$target"/*)
  if [ -e "${seeds[0]}" ] && ! "$bin" "${seeds[@]}" >build/fuzz/smoke.log 2>&1; then
    echo "== fuzz: $target fails on its seeds:"; tail -30 build/fuzz/smoke.log; exit 1
  fi
  if ! "$bin" -runs=3000 -seed=1 -max_len=4096 >build/fuzz/smoke.log 2>&1; then
    echo "== fuzz: $target fails:"; tail -30 build/fuzz/smoke.log; exit 1
  fi
done

# The README's run command, up to the program answering (with arguments it builds no demo).
echo "== run command"
scripts/run.sh --version

echo "== package"
scripts/package_test.sh

# The Windows edition: cross-compiled with mingw-w64 (its SDL2 and FFmpeg DLLs are built once
# into ~/.cache/tottles/windows-deps), tested under Wine against the debug build's demo replay.
echo "== windows"
TOT_JOBS=$jobs scripts/windows_test.sh
echo "== all tests passed"
