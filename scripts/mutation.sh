#!/usr/bin/env bash
# Mutation testing: puts small faults (mutants) into the named source files
# one at a time and checks that the tests notice each.
#
#   scripts/mutation.sh FILE... [--tests TESTS] [--count N] [--seed S]
#                               [--timeout SECONDS] [--build DIR] [--jobs J]
#                               [--keys KEY,...]
#
# TESTS is a test executable (test_code), an executable with a GoogleTest
# filter (test_code:GCModesTest.*), or a CTest regular expression (any
# other text; every executable its tests run is built). Without it, the
# group table of tests/CMakeLists.txt names the executable of the first
# file. N (default 30) is how many mutants that build are tried; S (default
# 1) fixes which mutants and their order.
#
# Mutants are applied to a scratch copy of the tree under the build folder
# (DIR, default build-test; the copy is in DIR/mutation/tree with its own
# build folder inside it, so only the mutated file recompiles and ccache
# serves the rest), never to the working tree. The copy is built with the
# sanitizers if DIR was configured with them (ENGINE_SANITIZE in its
# CMakeCache.txt) or has no cache; a folder configured with
# -DENGINE_SANITIZE=OFF gives a build that compiles and runs several times
# faster, which is what a sweep over many mutants wants. Two sweeps may run
# at once with different DIRs; J (default 2) is each one's compile jobs.
#
# Each mutant gets SECONDS (default 300) for its build and its run
# together; a mutant that runs out of time counts as killed and is marked
# "(time-out)". The tests run with the environment tests/CMakeLists.txt
# gives them. The file's mutants come
# from scripts/mutants.py (operator swaps, constants moved by one, neutral
# returns, deleted statements, negated conditions).
#
# KEY (file:line:index, printed after each SURVIVED) limits the run to
# those mutants of the seed's list: the survivors again, once tests for
# them are written.
#
# Each mutant prints KILLED, SURVIVED (with its diff) or DID NOT BUILD;
# the last line is "mutants: K killed, S survived of N". The report is kept
# in DIR/mutation/report-<seed>.txt as well.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
here="$root/scripts"
files=()
tests=""
count=30
seed=1
timeout_seconds=300
build="$root/build-test"
jobs=2
keys=""
while [ $# -gt 0 ]; do
  case "$1" in
    --tests) tests="$2"; shift 2 ;;
    --count) count="$2"; shift 2 ;;
    --seed) seed="$2"; shift 2 ;;
    --timeout) timeout_seconds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --keys) keys="$2"; shift 2 ;;
    -h|--help) sed -n '2,38p' "$0"; exit 0 ;;
    -*) echo "mutation.sh: unknown option $1" >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
if [ ${#files[@]} -eq 0 ]; then
  echo "usage: scripts/mutation.sh FILE... [--tests TESTS] [--count N] [--seed S] [--timeout SECONDS] [--build DIR] [--jobs J]" >&2
  exit 2
fi

# The files as paths from the root.
relative=()
for f in "${files[@]}"; do
  absolute=$(cd "$(dirname "$f")" && pwd)/$(basename "$f")
  if [ ! -f "$absolute" ]; then echo "mutation.sh: no file $f" >&2; exit 2; fi
  relative+=("${absolute#"$root"/}")
done

if [ -z "$tests" ]; then
  tests=$(python3 "$here/mutants.py" group "$root" "$root/${relative[0]}") || exit 2
fi

case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
work="$build/mutation"
tree="$work/tree"
scratch="$tree/build-test"
report="$work/report-$seed.txt"
mkdir -p "$tree"
run() { taskset -c 2-7 "$@"; }

echo "Copying the working tree to $tree"
python3 "$here/mutants.py" sync "$root" "$tree" || exit 2
# Every mutant relinks a test executable; lld does that fastest.
linker=()
if command -v ld.lld >/dev/null; then linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld); fi
sanitize=ON
cache_setting() { sed -n "s/^$1:BOOL=//p" "$2" 2>/dev/null | head -n 1; }
if [ -f "$build/CMakeCache.txt" ]; then
  sanitize=$(cache_setting ENGINE_SANITIZE "$build/CMakeCache.txt")
  sanitize=${sanitize:-OFF}
fi
if [ ! -f "$scratch/build.ninja" ] || [ "$(cache_setting ENGINE_SANITIZE "$scratch/CMakeCache.txt")" != "$sanitize" ]; then
  echo "Configuring the copy's build (ENGINE_SANITIZE=$sanitize)"
  # Line tables only, as test.sh builds: the compiler cache then serves
  # the copy's unchanged files from any earlier build with these flags.
  run cmake -S "$tree" -B "$scratch" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DENGINE_SANITIZE="$sanitize" -DENGINE_TESTS=ON \
    -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 "${linker[@]}" >"$work/configure.log" 2>&1 ||
    { echo "mutation.sh: configuring failed, see $work/configure.log" >&2; exit 2; }
fi

# What to build and how to run it.
executable=""
filter=""
ctest_regex=""
if [[ "$tests" =~ ^(test_[A-Za-z0-9_]+)(:(.*))?$ ]]; then
  executable="${BASH_REMATCH[1]}"
  filter="${BASH_REMATCH[3]}"
  targets=("$executable")
else
  ctest_regex="$tests"
  mapfile -t targets < <(cd "$scratch" && ctest -N --show-only=json-v1 -R "$ctest_regex" 2>/dev/null |
    python3 -c 'import json, os, sys
names = {os.path.basename(t["command"][0]) for t in json.load(sys.stdin).get("tests", []) if t.get("command")}
print("\n".join(sorted(n for n in names if n.startswith("test_"))))')
  if [ ${#targets[@]} -eq 0 ]; then echo "mutation.sh: no CTest test matches $ctest_regex" >&2; exit 2; fi
fi

test_environment=(
  "LSAN_OPTIONS=suppressions=$tree/tests/lsan.supp:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# Builds the targets and runs the tests within the seconds left; prints
# passed, failed, timeout or nobuild.
build_and_test() {
  local deadline=$1 log=$2 left
  left=$((deadline - $(date +%s)))
  if [ "$left" -le 0 ]; then echo timeout; return; fi
  run timeout "$left" cmake --build "$scratch" -j"$jobs" --target "${targets[@]}" >"$log" 2>&1
  local status=$?
  if [ $status -eq 124 ]; then echo timeout; return; fi
  if [ $status -ne 0 ]; then echo nobuild; return; fi
  left=$((deadline - $(date +%s)))
  if [ "$left" -le 0 ]; then echo timeout; return; fi
  if [ -n "$executable" ]; then
    local arguments=()
    [ -n "$filter" ] && arguments+=("--gtest_filter=$filter")
    (cd "$scratch" && env "${test_environment[@]}" taskset -c 2-7 timeout -k 5 "$left" \
      "tests/$executable" "${arguments[@]}") >>"$log" 2>&1
    status=$?
    # The exit-time leak check can crash in its own thread after every
    # case passed; such a run is repeated once without that check.
    if [ $status -ne 0 ] && [ $status -ne 124 ] && grep -q "Tracer caught signal" "$log" &&
       grep -q "\[  PASSED  \]" "$log" && ! grep -q "\[  FAILED  \]\|detected memory leaks\|ERROR: AddressSanitizer" "$log"; then
      left=$((deadline - $(date +%s)))
      (cd "$scratch" && env "${test_environment[@]}" ASAN_OPTIONS=leak_check_at_exit=0 taskset -c 2-7 \
        timeout -k 5 "$((left > 0 ? left : 1))" "tests/$executable" "${arguments[@]}") >>"$log" 2>&1
      status=$?
    fi
  else
    (cd "$scratch" && run timeout -k 5 "$left" ctest -R "$ctest_regex" -j3 --output-on-failure) >>"$log" 2>&1
    status=$?
  fi
  if [ $status -eq 124 ] || [ $status -eq 137 ]; then echo timeout
  elif [ $status -eq 0 ]; then echo passed
  else echo failed
  fi
}

# Fixtures a group's tests read, made once by their CTest set-up step.
for t in "${targets[@]}"; do
  if [ "$t" = test_audio ]; then (cd "$scratch" && run ctest -R '^ogg_fixtures$' >/dev/null 2>&1); fi
done

# The first build of the copy compiles everything ccache does not hold,
# which may take far longer than one mutant; it gets no time limit.
echo "Building ${targets[*]} on the unchanged tree"
run cmake --build "$scratch" -j"$jobs" --target "${targets[@]}" >"$work/build.log" 2>&1 ||
  { echo "mutation.sh: the unchanged tree does not build, see $work/build.log" >&2; exit 2; }
echo "Checking that ${targets[*]} pass on the unchanged tree"
baseline=$(build_and_test $(($(date +%s) + 4 * timeout_seconds)) "$work/baseline.log")
if [ "$baseline" != passed ]; then
  echo "mutation.sh: the tests do not pass on the unchanged tree ($baseline); see $work/baseline.log" >&2
  exit 2
fi

mutants_file="$work/mutants-$seed.jsonl"
(cd "$root" && python3 "$here/mutants.py" list --seed "$seed" "${relative[@]}") >"$mutants_file"
if [ -n "$keys" ]; then
  KEYS="$keys" python3 -c 'import json, os, sys
wanted = set(os.environ["KEYS"].split(","))
sys.stdout.writelines(l for l in open(sys.argv[1]) if json.loads(l)["key"] in wanted)' "$mutants_file" >"$mutants_file.keys"
  mv "$mutants_file.keys" "$mutants_file"
fi
total=$(wc -l <"$mutants_file")
echo "$total mutants of ${relative[*]}; trying until $count of them build (seed $seed, tests: $tests)" | tee "$report"

killed=0
survived=0
unbuilt=0
timed_out=0
tried=0
restore() {
  local file=$1
  cp "$root/$file" "$tree/$file"
}
while IFS= read -r -u 3 mutant; do
  [ $((killed + survived)) -ge "$count" ] && break
  file=$(python3 "$here/mutants.py" file "$mutant")
  tried=$((tried + 1))
  python3 "$here/mutants.py" apply "$root/$file" "$tree/$file" "$mutant" || { restore "$file"; continue; }
  description=$(python3 "$here/mutants.py" describe "$mutant")
  log="$work/mutant.log"
  started=$(date +%s)
  outcome=$(build_and_test $((started + timeout_seconds)) "$log")
  seconds=$(($(date +%s) - started))
  case "$outcome" in
    failed) killed=$((killed + 1)); line="KILLED        $description (${seconds}s)" ;;
    timeout) killed=$((killed + 1)); timed_out=$((timed_out + 1)); line="KILLED        $description (time-out after ${seconds}s)" ;;
    passed) survived=$((survived + 1)); line="SURVIVED      $description (${seconds}s)" ;;
    *) unbuilt=$((unbuilt + 1)); line="DID NOT BUILD $description" ;;
  esac
  echo "$line" | tee -a "$report"
  if [ "$outcome" = passed ]; then
    python3 "$here/mutants.py" diff "$mutant" | sed 's/^/    /' | tee -a "$report"
    echo "    key $(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["key"])' "$mutant")" | tee -a "$report"
  fi
  restore "$file"
done 3<"$mutants_file"

# Leave the scratch build matching the tree again.
run cmake --build "$scratch" -j"$jobs" --target "${targets[@]}" >/dev/null 2>&1

n=$((killed + survived))
echo "($unbuilt did not build, $timed_out of the killed timed out; $tried tried of $total)" | tee -a "$report"
echo "mutants: $killed killed, $survived survived of $n" | tee -a "$report"
