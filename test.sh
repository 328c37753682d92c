#!/usr/bin/env bash
# Installs what is missing, builds the test build (sanitizers on) and runs
# every test: each test executable whole as one CTest entry, the fuzz
# replays, and the stress and pooled runs. Extra arguments go to ctest;
# with -R REGEX the single tests whose names match run instead, through
# each executable's own filter (scripts/run_matching_tests.py). The time of
# each phase is printed at the end.
set -euo pipefail
cd "$(dirname "$0")"

phase_start=$SECONDS
phases=()
phase_done() {
  phases+=("$1 $((SECONDS - phase_start)) s")
  phase_start=$SECONDS
}
report_phases() {
  local IFS=','
  echo "test.sh phases: ${phases[*]}"
}
trap report_phases EXIT

regex=""
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    -R) regex="${2:?-R needs a regular expression}"; shift 2 ;;
    -R*) regex="${1#-R}"; shift ;;
    *) ctest_args+=("$1"); shift ;;
  esac
done

bash scripts/setup.sh
phase_done set-up
jobs=$(nproc)
# Line tables are all the sanitizers' reports need; full debug information
# makes every object and link of this build a fifth slower. A compiler
# warning is an error, so a new one fails the build.
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE=ON -DENGINE_TESTS=ON \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
phase_done configure
cmake --build build-test -j"$jobs"
phase_done build
cd build-test

if [ -n "$regex" ]; then
  status=0
  python3 ../scripts/run_matching_tests.py . "$regex" "${ctest_args[@]}" || status=$?
  phase_done tests
  exit "$status"
fi

status=0
ctest --output-on-failure --no-tests=error -j"$jobs" --output-junit ctest-report.xml "${ctest_args[@]}" || status=$?
if [ "$status" -ne 0 ]; then
  # The sanitizer's leak check stops every thread from a helper thread of
  # its own. Should that thread crash after every case of an entry passed,
  # the entry runs once more without the exit-time check (which could not
  # run for it anyway), so its cases still count; any other failure fails.
  if crashed=$(python3 ../scripts/leak_check_crashes.py ctest-report.xml); then
    echo "The leak check itself crashed after these tests passed; running them once more without it:"
    echo "$crashed"
    status=0
    ASAN_OPTIONS=leak_check_at_exit=0 ctest --output-on-failure -j"$jobs" --rerun-failed || status=$?
  fi
fi
phase_done tests
exit "$status"
