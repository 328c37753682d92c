#!/usr/bin/env bash
# Builds the release build with the benchmarks and runs every one, each in
# a world of its own (bench/BenchWorld.h). The summary comes last, one line
# per pair: "name: ours <x> <unit>, peer <y> <unit>, ratio <r>", or
# "name: FAILED <reason>" when a side failed (the exit status is then 1).
#   bench/run.sh --csv FILE   also writes the summary to FILE as CSV
#                             (name, ours, peer, unit, ratio)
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
