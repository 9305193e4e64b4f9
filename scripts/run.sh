#!/usr/bin/env bash
# Builds the game and starts it. Without arguments it plays the bundled demo book;
# any arguments are passed to TOTTLES (for example: --data /path/to/your/disc/copy).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh run

# Only the two programs the run needs: no tests, no benchmarks.
cmake --preset run >/dev/null
cmake --build --preset run -j "$(nproc)"

if [ $# -eq 0 ] && [ -x demo/build.sh ]; then
  demo/build.sh build/run/src/vrk build/demo
  set -- --data build/demo --userdir build/demo-user --windowed
fi
exec build/run/src/app/TOTTLES "$@"
