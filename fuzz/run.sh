#!/usr/bin/env bash
# Fuzzes the readers of outside input: builds the libFuzzer targets of
# fuzz/ with clang in build-fuzz/ and runs each from its seed corpus.
#
#   fuzz/run.sh [seconds per target] [target...]
#
# Defaults: 60 seconds, every target of fuzz/Targets.cmake. Targets run in
# parallel, as many at once as there are cores (FUZZ_JOBS sets another
# number), each with -rss_limit_mb=2048, a time-out of 2 seconds an input
# (longer for the slow targets of timeout_of below, which their seed
# corpus never comes near) and its dictionary fuzz/dict/<target>.dict. libFuzzer's leak check after every input is
# off: engine tables that grow once and stay make it scan the whole heap
# each time, at a quarter of the speed; the replay in CTest runs every kept
# input under LeakSanitizer instead. Inputs that reach new code are kept in
# build-fuzz/corpus/<target>/ (the seeds in fuzz/corpus/ are only read),
# findings in build-fuzz/findings/<target>/ and libFuzzer's output in
# build-fuzz/logs/<target>.log. At the end one line per target: executions,
# executions per second, coverage (edges, features) and findings. A fixed
# finding's input belongs in fuzz/regressions/<target>/, where the test build
# replays it. Exit status 1 when any target had a finding.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
all=$(sed -n '/^set(FUZZ_TARGETS/,/)/p' fuzz/Targets.cmake | tr -d '()' | tr ' ' '\n' | grep '^fuzz_' || true)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && read -r -a targets <<<"$(echo $all)"
for target in "${targets[@]}"; do
  if ! grep -qx "$target" <<<"$all"; then
    echo "fuzz/run.sh: no target $target (targets: $(echo $all))" >&2
    exit 2
  fi
done
jobs=${FUZZ_JOBS:-$(nproc)}

bash scripts/setup.sh
export CCACHE_NOHASHDIR=1
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DENGINE_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
mkdir -p build-fuzz/logs
stamp=build-fuzz/logs/.started
touch "$stamp"

# Seconds one input may take: outline fonts go through FreeType's hinting
# and rasterising, packages are written out and expanded on disk.
timeout_of() {
  case $1 in
    fuzz_outline_font) echo 20 ;;
    fuzz_dev_package) echo 5 ;;
    *) echo 2 ;;
  esac
}

fuzz_one() {
  local target=$1
  local corpus=build-fuzz/corpus/$target findings=build-fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  # The kept regressions seed the run too; pending ones would only stop it.
  find "fuzz/regressions/$target" -maxdepth 1 -type f -exec cp -n {} "$corpus/" \; 2>/dev/null || true
  local options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout="$(timeout_of "$target")" -detect_leaks=0 -print_final_stats=1
                 -close_fd_mask=1 -artifact_prefix="$findings/")
  [ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
  "build-fuzz/fuzz/$target" "${options[@]}" "$corpus" "fuzz/corpus/$target" \
    >"build-fuzz/logs/$target.log" 2>&1 || true
}

running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

# The last status line of a log ("#N ... cov: E ft: F ... exec/s: R") and
# the final statistics, when the run got that far.
failed=0
printf '%-20s %12s %10s %10s %10s  %s\n' target executions exec/s edges features findings
for target in "${targets[@]}"; do
  log=build-fuzz/logs/$target.log
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  rate=$(grep -o 'stat::average_exec_per_sec: [0-9]*' "$log" | grep -o '[0-9]*$' || true)
  [ -z "$runs" ] && runs=$(sed -E 's/^#([0-9]+).*/\1/' <<<"$last")
  [ -z "$rate" ] && rate=$(grep -o 'exec/s: [0-9]*' <<<"$last" | grep -o '[0-9]*$' || true)
  edges=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*$' || true)
  features=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*$' || true)
  found=$(find "build-fuzz/findings/$target" -type f -newer "$stamp" 2>/dev/null | sort)
  summary=none
  if [ -n "$found" ]; then
    failed=1
    summary="$(wc -l <<<"$found"): $(tr '\n' ' ' <<<"$found")"
  elif grep -q '^==[0-9]*==ERROR\|^SUMMARY: ' "$log"; then
    failed=1
    summary="error without an input, see $log"
  fi
  printf '%-20s %12s %10s %10s %10s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "${edges:-?}" "${features:-?}" "$summary"
done
exit "$failed"
