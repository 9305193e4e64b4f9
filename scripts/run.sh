#!/usr/bin/env bash
# Builds the game and starts it. Without arguments it plays the bundled demo book;
# any arguments are passed to TOTTLES (for example: --data /path/to/your/disc/copy).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

if [ $# -eq 0 ] && [ -x demo/build.sh ]; then
  demo/build.sh build/release/src/vrk build/demo
  set -- --data build/demo --userdir build/demo-user --windowed
fi
exec build/release/src/TOTTLES "$@"
