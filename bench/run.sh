#!/usr/bin/env bash
# Builds the release build with the benchmarks and runs every one. Each
# prints one line: "name: ours <x> <unit>, peer <y> <unit>, ratio <r>".
# Benchmarks never run in CI and never assert times.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DENGINE_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)" --target engine_bench
exec build/bench/engine_bench "$@"
