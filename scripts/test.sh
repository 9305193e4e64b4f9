#!/usr/bin/env bash
# Builds and runs every test: the normal (debug) build, then the ASan+UBSan build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

jobs=$(nproc)

if command -v clang-format >/dev/null; then
  echo "== format check"
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
fi

for preset in debug asan; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: test"
  ctest --preset "$preset" -j "$jobs"
done
echo "== all tests passed"
