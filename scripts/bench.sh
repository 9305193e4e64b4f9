#!/usr/bin/env bash
# Builds the optimised benchmarks, runs them and prints one table: each performance figure, its
# goal and whether this machine meets it. Every benchmark runs several times (BENCH_REPS,
# default 5); the table shows the best and the median run and judges the best, as a loaded
# machine only ever makes a run slower.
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
       runs("book", "BM_TickBusyPage", "cpu_time"), 1, "us", 50, True)
sprite = runs("render", "BM_ComposeSpriteFrame", "cpu_time")
full = runs("render", "BM_ComposeFrame", "cpu_time")
figure("one 64x64 sprite frame / full frame (BM_Compose*)",
       [s / f for s, f in zip(sprite, full)], 100, "%", 0.10, True)

widths = [max(len(r[i]) for r in rows + [("figure", "best", "median", "goal", "")])
          for i in range(5)]
header = ("figure", "best", "median", "goal", "")
for r in [header] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
EOF
