#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (default 60 s, or $1 seconds)
# starting from its seed corpus. Findings land in build/fuzz/findings/<target>/.
# FUZZ_RUNS=N also stops a target after N executions (a campaign: FUZZ_RUNS=10000000 and an
# hour as the bound); FUZZ_TARGETS="a b" runs only those targets.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

bin=build/fuzz/fuzz
if [ -x "$bin/make_corpus" ]; then
  "$bin/make_corpus" build/fuzz/corpus
fi
# Whole files as the tests make them: ffmpeg movies, SoX clips, the demo book's archives.
scripts/fuzz_kit.sh build/fuzz/src/vrk build/fuzz/corpus
status=0
table="target executions seconds exec/s findings"
stamp=build/fuzz/.run_started
touch "$stamp"
for target in ${FUZZ_TARGETS:-$(cat build/fuzz/fuzzers.txt)}; do
  corpus=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  # Hand-written seeds live in fuzz/seeds/<target>/; generated ones come from make_corpus.
  if [ -d "fuzz/seeds/$target" ]; then cp -n fuzz/seeds/"$target"/* "$corpus"/ 2>/dev/null || true; fi
  # Longer inputs where a fault needs them: sample times pass the largest tick only after
  # millions of samples, which takes a file of about 20 MB.
  extra=()
  [ -n "${FUZZ_RUNS:-}" ] && extra+=(-runs="$FUZZ_RUNS")
  case $target in
    sample_table_fuzz) extra+=(-max_len=20000000) ;;
  esac
  echo "== $target: ${seconds}s"
  started=$SECONDS
  if ! "$bin/$target" "$corpus" -max_total_time="$seconds" -artifact_prefix="$findings/" \
        -print_final_stats=1 "${extra[@]}" 2>"build/fuzz/$target.log"; then
    echo "!! $target found a problem: see build/fuzz/$target.log and $findings"
    status=1
  fi
  grep -E "stat::number_of_executed_units|Done" "build/fuzz/$target.log" | tail -2 || true
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/$target.log" | tail -1)
  took=$((SECONDS - started))
  found=$(find "$findings" -type f -newer "$stamp" | wc -l)  # this run's
  table+=$'\n'"$target ${runs:-?} $took $(( ${runs:-0} / (took > 0 ? took : 1) )) $found"
done
echo "== summary"
column -t <<<"$table"
exit $status
