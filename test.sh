#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitizers on) and runs
# every test. Extra arguments go to ctest (for example -R Memory).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_TESTS=ON >/dev/null
cmake --build build-test -j"$jobs"
cd build-test
ctest --output-on-failure --no-tests=error -j"$jobs" "$@"
