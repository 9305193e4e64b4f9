#!/usr/bin/env bash
# The first run at the scale of a whole disc: writes a synthetic disc copy (about 600 MB: four
# archives, 40 movies at 640x480 with soundtracks of one to five minutes, 1,000 sound
# resources), then times `vrk prepare` on it against `cp -r` of the same archives to the same
# disk, the two taking turns, and prints the times, their ratio and the preparation's peak
# resident memory against the goals. The copy is the floor: every byte read once, the movie
# bytes written once. For judging a shared machine's figures it also prints the processor time
# of both and the time `cp -r` takes to copy the prepared files (what the preparation has to
# write). Everything it writes is removed at the end.
#
#   DISC_MB    size of the disc copy in megabytes (default 600; smaller is quicker)
#   DISC_RUNS  timed runs of each command after one warm-up (default 3)
#   DISC_DIR   where the disc, the copy and the prepared files go (default build/disc-bench)
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes=${DISC_MB:-600}
runs=${DISC_RUNS:-3}
work=${DISC_DIR:-build/disc-bench}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake --preset release "${launcher[@]}" >/dev/null
cmake --build --preset release -j 2 --target vrk prepare_bench >/dev/null

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
echo "writing a ${megabytes} MB disc copy under $work..." >&2
build/release/bench/prepare_bench --make-disc "$work/disc" "$megabytes" >&2

python3 - "$work" "$runs" <<'EOF'
import os, shutil, statistics, subprocess, sys, time

work, runs = sys.argv[1], int(sys.argv[2])
disc, out = os.path.join(work, "disc"), os.path.join(work, "out")
summary = os.path.join(work, "prepare.txt")
commands = {  # name: (argv, what it writes)
    "prepare": (["build/release/src/vrk", "prepare", disc, out], out),
    "cp": (["cp", "-r", disc, os.path.join(work, "copy")], os.path.join(work, "copy")),
    # Not a goal: copying the preparation's own output, the floor of its writing.
    "cp out": (["cp", "-r", out, os.path.join(work, "out copy")], os.path.join(work, "out copy")),
}

def timed(name):
    """Wall seconds, processor seconds (user + system) and peak resident megabytes."""
    argv, target = commands[name]
    shutil.rmtree(target, ignore_errors=True)
    os.sync()  # the last run's writes are not this run's to pay for
    with open(summary if name == "prepare" else os.devnull, "w") as log:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024  # kB on Linux

def megabytes(folder):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(folder) for f in fs) / 1e6

print(f"disc copy: {megabytes(disc):.0f} MB; {runs} timed runs of each, taking turns, after a "
      "warm-up", file=sys.stderr)
figures = {name: [] for name in commands}
for run in range(runs + 1):
    turn = {name: timed(name) for name in commands}  # in order: prepare, cp, cp out
    if run > 0:
        for name, figure in turn.items():
            figures[name].append(figure)
with open(summary) as f:
    print([line.strip() for line in f if line.startswith("prepare:")][-1])
print(f"archives {megabytes(disc):.0f} MB, prepared files {megabytes(out):.0f} MB")

def column(name, i):
    return [figure[i] for figure in figures[name]]

rows = [("figure", "best", "median", "goal", "")]
def row(label, values, unit, goal="", verdict=""):
    rows.append((label, f"{min(values):.2f}{unit}", f"{statistics.median(values):.2f}{unit}",
                 goal, verdict))

row("vrk prepare, wall", column("prepare", 0), " s")
row("cp -r of the archives, wall", column("cp", 0), " s")
ratios = [p / c for p, c in zip(column("prepare", 0), column("cp", 0))]
ratio = statistics.median(ratios)
row("prepare / cp, wall, pair by pair", ratios, "", "<= 1.5 (median)",
    "pass" if ratio <= 1.5 else "FAIL")
row("vrk prepare, processor (user + system)", column("prepare", 1), " s")
row("cp -r of the archives, processor", column("cp", 1), " s")
row("cp -r of the prepared files, wall", column("cp out", 0), " s")
peak = max(column("prepare", 2))
row("prepare's peak resident memory", column("prepare", 2), " MB", "<= 100 MB (largest run)",
    "pass" if peak <= 100 else "FAIL")
widths = [max(len(r[i]) for r in rows) for i in range(5)]
for r in rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
EOF
