#!/usr/bin/env bash
# The first run at the scale of a whole disc: writes a synthetic disc copy (about 600 MB: four
# archives, 40 movies at 640x480 with soundtracks of one to five minutes, 1,000 sound
# resources), then times `vrk prepare` on it against `cp -r` of the same archives to the same
# disk, the two taking turns, and prints the times, their ratio and the preparation's peak
# resident memory against the goals. The copy is the floor: every byte read once, the movie
# bytes written once. Everything it writes is removed at the end.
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
disc = os.path.join(work, "disc")
summary = os.path.join(work, "prepare.txt")
commands = {
    "prepare": (["build/release/src/vrk", "prepare", disc, os.path.join(work, "out")],
                os.path.join(work, "out")),
    "cp": (["cp", "-r", disc, os.path.join(work, "copy")], os.path.join(work, "copy")),
}

def timed(name):
    argv, target = commands[name]
    shutil.rmtree(target, ignore_errors=True)
    os.sync()  # the last run's writes are not this run's to pay for
    with open(summary if name == "prepare" else os.devnull, "w") as out:
        start = time.perf_counter()
        child = subprocess.Popen(argv, stdout=out, stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return seconds, usage.ru_maxrss / 1024  # kilobytes on Linux

size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(disc) for f in fs)
print(f"disc copy: {size / 1e6:.0f} MB; {runs} timed runs of each, taking turns, after a warm-up",
      file=sys.stderr)
prepare, cp, ratios, rss = [], [], [], []
for run in range(runs + 1):
    p, memory = timed("prepare")
    c, _ = timed("cp")
    if run == 0:
        continue
    prepare.append(p)
    cp.append(c)
    ratios.append(p / c)
    rss.append(memory)
with open(summary) as f:
    print([line.strip() for line in f if line.startswith("prepare:")][-1])

rows = [("figure", "best", "median", "goal", "")]
rows.append(("vrk prepare, wall", f"{min(prepare):.2f} s", f"{statistics.median(prepare):.2f} s",
             "", ""))
rows.append(("cp -r of the archives, wall", f"{min(cp):.2f} s", f"{statistics.median(cp):.2f} s",
             "", ""))
ratio = statistics.median(ratios)
rows.append(("prepare / cp, pair by pair", f"{min(ratios):.2f}", f"{ratio:.2f}", "<= 1.5",
             "pass" if ratio <= 1.5 else "FAIL"))
peak = max(rss)
rows.append(("prepare's peak resident memory", f"{min(rss):.0f} MB",
             f"{statistics.median(rss):.0f} MB", "<= 100 MB (largest run)",
             "pass" if peak <= 100 else "FAIL"))
widths = [max(len(r[i]) for r in rows) for i in range(5)]
for r in rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
EOF
