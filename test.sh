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
if ctest --output-on-failure --no-tests=error -j"$jobs" --output-junit ctest-report.xml "$@"; then
  exit 0
fi
# The sanitizer's leak check stops every thread from a helper thread of its
# own, which crashes in a few GL tests run under ctest after all of their
# cases passed, and again when they are run once more. Such runs, and only
# those, run once more without that exit-time check (which could not run
# for them anyway), so their cases still count; any other failure fails.
if crashed=$(python3 ../scripts/leak_check_crashes.py ctest-report.xml); then
  echo "The leak check itself crashed after these tests passed; running them once more without it:"
  echo "$crashed"
  ASAN_OPTIONS=leak_check_at_exit=0 ctest --output-on-failure -j"$jobs" --rerun-failed
else
  exit 1
fi
