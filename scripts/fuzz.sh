#!/usr/bin/env bash
# fuzz.sh short | long SECONDS: builds the libFuzzer targets (fuzz/) with clang and runs each one, several at
# once (up to the number of cores), from its committed seeds in fuzz/seeds/<name>/. `short` runs each for 10 s,
# as the test command does; `long` for the given number of seconds. Fails when a target crashes or breaks a
# property it checks; the input that did it is kept under the run folder and named in the output.
# ORLAVO_FUZZ_BUILD: the build folder (build-fuzz); ORLAVO_FUZZ_RUNS: where corpora, crash inputs and logs go
# (the build folder's runs/, never the repository); ORLAVO_FUZZ_ONLY: a space-separated list of target names.
set -uo pipefail
cd "$(dirname "$0")/.."

mode=${1:-}
case "$mode" in
  short) seconds=10 ;;
  long) seconds=${2:-}; [[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "usage: $0 long SECONDS" >&2; exit 2; } ;;
  *) echo "usage: $0 short | long SECONDS" >&2; exit 2 ;;
esac

build=${ORLAVO_FUZZ_BUILD:-build-fuzz}
runs=${ORLAVO_FUZZ_RUNS:-$build/runs}

# libstdc++ 12's headers need clang 16 or later; the newest one present is taken.
compiler=""
for candidate in clang++-19 clang++-18 clang++-17 clang++-16; do
  if command -v "$candidate" >/dev/null; then compiler=$candidate; break; fi
done
[[ -n "$compiler" ]] || { echo "[fuzz] no clang++ 16 or later (scripts/install-deps.sh installs clang-16)"; exit 1; }

echo "[fuzz] building with $compiler"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" >/dev/null || exit 1
fi
cores=$(nproc)
# The step runs alone, so all cores are ours; no load limit (other processes on a shared machine would hold the
# build back to one job).
cmake --build "$build" -j "$cores" || { echo "[fuzz] build failed"; exit 1; }

targets=()
for source in fuzz/*_fuzz.cpp; do
  name=$(basename "$source" _fuzz.cpp)
  if [[ -n "${ORLAVO_FUZZ_ONLY:-}" ]] && [[ " $ORLAVO_FUZZ_ONLY " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done

symbolizer=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1${symbolizer:+:external_symbolizer_path=$symbolizer}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1${symbolizer:+:external_symbolizer_path=$symbolizer}

run_target() { # run_target NAME: one run; its summary line goes to NAME.result
  local name=$1 corpus=$runs/$1/corpus log=$runs/$1/log
  rm -rf "$runs/$name"; mkdir -p "$corpus"
  # New inputs go into the run's corpus; the seeds are only read.
  "$build/${name}_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$runs/$name/" "$corpus" "fuzz/seeds/$name" >"$log" 2>&1
  local status=$?
  local executions
  executions=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  local result="$name: ${executions:-?} executions, corpus $(find "$corpus" -type f | wc -l) inputs"
  if ((status != 0)); then
    result+=", FAILED (exit $status): $(ls "$runs/$name"/crash-* "$runs/$name"/leak-* "$runs/$name"/timeout-* \
      "$runs/$name"/oom-* 2>/dev/null | tr '\n' ' ')see $log"
  fi
  echo "$result" >"$runs/$name.result"
}

mkdir -p "$runs"
active=0
for name in "${targets[@]}"; do
  if ((active >= cores)); then wait -n; active=$((active - 1)); fi
  run_target "$name" &
  active=$((active + 1))
done
wait

passed=0; failed=0
for name in "${targets[@]}"; do
  line=$(cat "$runs/$name.result" 2>/dev/null || echo "$name: no result")
  echo "[fuzz] $line"
  if [[ "$line" == *FAILED* || "$line" == *"no result"* ]]; then
    failed=$((failed + 1))
    grep -E -m 5 'ERROR|property broken|SUMMARY|terminate|what\(\)' "$runs/$name/log" | sed 's/^/[fuzz]   /'
  else
    passed=$((passed + 1))
  fi
done
echo "[fuzz] $passed targets passed, $failed failed"
((failed == 0))
