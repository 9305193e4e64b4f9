#!/usr/bin/env bash
# Builds the optimised benchmarks, runs them and prints one table: each performance figure, its
# goal and whether this machine meets it. Every benchmark runs several times (BENCH_REPS,
# default 5); the table shows the best and the median run and judges the best, as a loaded
# machine only ever makes a run slower. Then the memory of play against a bare SDL program and
# the first run on a disc-sized copy against copying it (scripts/bench_disc.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${BENCH_REPS:-5}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake --preset release "${launcher[@]}" >/dev/null
cmake --build --preset release -j "$(nproc)" \
  --target formats_bench script_bench book_bench render_bench >/dev/null
# The memory of play: the game and the bare SDL program it is measured against, and the demo
# book the game walks through (BENCH_MEMORY=0 leaves this out; it takes a few minutes).
memory=${BENCH_MEMORY:-1}
if [ "$memory" != 0 ]; then
  cmake --build --preset release -j "$(nproc)" --target TOTTLES window_floor demo_book >/dev/null
fi

bin=build/release/bench
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

run() {  # run <name> <binary> <filter>
  "$bin/$2" --benchmark_filter="$3" --benchmark_repetitions="$reps" \
    --benchmark_format=json >"$out/$1.json" 2>/dev/null
}
echo "running benchmarks ($reps repetitions each)..." >&2
run formats formats_bench '.'
run lz_alone formats_bench '^BM_DecodeRawLz$'
run script script_bench '^BM_PageScript$'
run book book_bench '^BM_TickBusyPage$'
run render render_bench '^BM_Compose'
run scroll render_bench '^BM_(ScrollFrame|UploadFloor)$'

python3 - "$out" <<'EOF'
import json, statistics, sys

out = sys.argv[1]

def runs(file, name, field):
    with open(f"{out}/{file}.json") as f:
        data = json.load(f)
    values = [b[field] for b in data["benchmarks"]
              if b.get("run_type") == "iteration" and b["run_name"] == name]
    return values

rows = []
def figure(label, values, scale, unit, goal, at_most):
    sign = "<=" if at_most else ">="
    if not values:
        rows.append((label, "-", "-", f"{sign} {goal * scale:.3g} {unit}", "MISSING"))
        return
    best = min(values) if at_most else max(values)
    median = statistics.median(values)
    met = best <= goal if at_most else best >= goal
    rows.append((label, f"{best * scale:.3g} {unit}", f"{median * scale:.3g} {unit}",
                 f"{sign} {goal * scale:.3g} {unit}", "pass" if met else "FAIL"))

figure("interpreter, per token (BM_PageScript)",
       runs("script", "BM_PageScript", "per_token"), 1e9, "ns", 12e-9, True)
figure("LZ unpack, full formats_bench run (BM_DecodeRawLz)",
       runs("formats", "BM_DecodeRawLz", "bytes_per_second"), 1e-9, "GB/s", 1e9, False)
figure("LZ unpack, run alone (BM_DecodeRawLz)",
       runs("lz_alone", "BM_DecodeRawLz", "bytes_per_second"), 1e-9, "GB/s", 1e9, False)
figure("Tick of the busy page (BM_TickBusyPage, CPU)",
       runs("book", "BM_TickBusyPage", "cpu_time"), 1, "us", 25, True)
sprite = runs("render", "BM_ComposeSpriteFrame", "cpu_time")
full = runs("render", "BM_ComposeFrame", "cpu_time")
figure("one 64x64 sprite frame / full frame (BM_Compose*)",
       [s / f for s, f in zip(sprite, full)], 100, "%", 0.10, True)
# Each repetition's scroll frame against the same repetition's floor, both in one run.
scroll = runs("scroll", "BM_ScrollFrame", "cpu_time")
floor = runs("scroll", "BM_UploadFloor", "cpu_time")
figure("scrolling page / convert+upload floor (BM_ScrollFrame)",
       [s / f for s, f in zip(scroll, floor)], 1, "x", 1.3, True)

widths = [max(len(r[i]) for r in rows + [("figure", "best", "median", "goal", "")])
          for i in range(5)]
header = ("figure", "best", "median", "goal", "")
for r in [header] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
EOF

# Peak resident memory of the game walking the demo book in a window (TOTTLES --replay
# --replay-window) against bench/window_floor (SDL, the same window and renderer and one
# streaming texture), run one after the other on one display for each of SDL's renderers.
if [ "$memory" != 0 ]; then
  if ! command -v xvfb-run >/dev/null || [ ! -x /usr/bin/time ]; then
    echo "memory of play: needs xvfb-run and /usr/bin/time" >&2
    exit 0
  fi
  echo "measuring the memory of play..." >&2
  root=$PWD
  demo=$root/build/release/tests/game/demo_book
  peak() {  # peak <renderer> <command...>: the peak resident set in KB
    local renderer=$1
    shift
    SDL_RENDER_DRIVER=$renderer xvfb-run -a /usr/bin/time -f %M -o "$out/peak" "$@" \
      >"$out/peak.log" 2>&1 || true
    tail -1 "$out/peak"
  }
  rows=()
  for renderer in opengl opengles2 software; do
    rm -rf "$out/book" && mkdir -p "$out/book/user"
    cp -r "$demo/VRK" "$demo/PROGRAM" "$demo/prepared/movies" "$demo/prepared/sounds" "$out/book/"
    game=$(cd "$out/book" && peak "$renderer" "$root/build/release/src/app/TOTTLES" \
      --data "$out/book" --movies "$out/book/movies" --sounds "$out/book/sounds" \
      --userdir "$out/book/user" --replay "$root/demo/walk.replay" --replay-window)
    floor=$(peak "$renderer" "$root/build/release/bench/window_floor" 600)
    rows+=("$renderer $game $floor")
  done
  python3 - "${rows[@]}" <<'EOF'
import sys
rows = [("figure", "game", "floor", "ratio", "goal", "")]
for arg in sys.argv[1:]:
    renderer, game, floor = (arg.split() + ["-", "-"])[:3]
    label = f"memory of play, {renderer} (game / bare SDL)"
    if not (game.isdigit() and floor.isdigit()):
        rows.append((label, "-", "-", "-", "<= 1.3x", "MISSING"))
        continue
    ratio = int(game) / int(floor)
    rows.append((label, f"{int(game) / 1024:.0f} MB", f"{int(floor) / 1024:.0f} MB",
                 f"{ratio:.2f}x", "<= 1.3x", "pass" if ratio <= 1.3 else "FAIL"))
widths = [max(len(r[i]) for r in rows) for i in range(6)]
for r in rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
EOF
fi

# The first run at the scale of a whole disc against copying it (BENCH_DISC=0 leaves this out;
# it writes about 1.6 GB and takes a few minutes).
if [ "${BENCH_DISC:-1}" != 0 ]; then
  scripts/bench_disc.sh
fi
