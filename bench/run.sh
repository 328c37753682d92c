#!/usr/bin/env bash
# Builds the release build with the benchmarks and runs every one, each in
# a world of its own (bench/BenchWorld.h), five times with ours and the
# peer taking turns. The summary comes last, one line per row with its goal
# and verdict: "name: ours <x> <unit>, peer <y> <unit>, ratio <r> (<low>-
# <high> over 5), goal ≤ <g>: met" (or MISSED; a bound or a count instead
# of a peer where a row has none), or "name: FAILED <reason>" when a side
# failed (the exit status is then 1); then "goals: M met, K missed of N".
#   bench/run.sh --csv FILE   also writes the summary to FILE as CSV
#                             (name, ours, peer, unit, ratio, low, high,
#                             goal, verdict)
# Other arguments go to Google Benchmark (--benchmark_filter=REGEX, ...).
# Benchmarks never run in CI and never assert times.
set -euo pipefail
# The CSV file is named from where the script was started.
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --csv) args+=(--csv "$(realpath -m -- "${2:?--csv needs a file name}")"); shift 2 ;;
    --csv=*) args+=("--csv=$(realpath -m -- "${1#--csv=}")"); shift ;;
    *) args+=("$1"); shift ;;
  esac
done
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target engine_bench
exec build/bench/engine_bench "${args[@]}"
