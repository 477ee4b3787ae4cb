#!/usr/bin/env bash
# The test command: installs dependencies, builds, and runs every test, plain and under sanitizers.
# ORLAVO_TEST_QUICK=1 runs only the plain build (for local iteration).
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh || exit 1

passed=0; failed=0
tally() { # tally LOGFILE: adds ctest's counts from its summary line
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1" | tail -1)
  [[ -n "$line" ]] || { failed=$((failed + 1)); return; }
  local bad total
  bad=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
  total=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
  passed=$((passed + total - bad)); failed=$((failed + bad))
}

timings=()
run_suite() { # run_suite NAME BUILD_DIR [cmake options...]
  local name=$1 dir=$2; shift 2
  local start=$SECONDS
  echo "=== $name: build"
  if ! bash scripts/build.sh "$dir" "$@"; then
    echo "=== $name: build failed"; failed=$((failed + 1)); return
  fi
  local built=$SECONDS
  echo "=== $name: test"
  local log="$dir/ctest.log"
  ctest --test-dir "$dir" --output-on-failure --timeout 300 -j "$(nproc)" 2>&1 | tee "$log"
  tally "$log"
  timings+=("$name: build $((built - start)) s, tests $((SECONDS - built)) s")
}

# The suites drive the headless backend even on a desktop; the GTK tests start their own Xvfb.
export ORLAVO_BACKEND=headless
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# The plain suite builds as users and packagers do (Release), with warnings as errors.
run_suite plain build -DCMAKE_BUILD_TYPE=Release -DORLAVO_WERROR=ON -DORLAVO_BUILD_TESTS=ON -DORLAVO_BUILD_BENCH=ON
if [[ -z "${ORLAVO_TEST_QUICK:-}" ]]; then
  run_suite "address+undefined" build-asan -DORLAVO_SANITIZE=address,undefined -DORLAVO_BUILD_BENCH=OFF
  # ThreadSanitizer only where threads of ours run. Left out: util and config (pure functions and the build-time
  # generator, no threads) and the GTK backend with its tests, which skip themselves under ThreadSanitizer
  # (GLib's and WebKit's own threads are not instrumented); the plain and ASan suites run all three.
  run_suite thread build-tsan -DORLAVO_SANITIZE=thread -DORLAVO_BUILD_BENCH=OFF -DORLAVO_GTK=OFF \
    "-DORLAVO_TEST_AREAS_SKIPPED=util;config;gtk"
fi

# Short runs of the fuzz targets (clang, libFuzzer with ASan and UBSan): one test a target.
if [[ -z "${ORLAVO_TEST_QUICK:-}" ]]; then
  echo "=== fuzz targets"
  start=$SECONDS
  mkdir -p build-fuzz
  log=build-fuzz/short.log
  bash scripts/fuzz.sh short 2>&1 | tee "$log"
  line=$(grep -E '^\[fuzz\] [0-9]+ targets passed, [0-9]+ failed$' "$log" | tail -1)
  if [[ -z "$line" ]]; then
    failed=$((failed + 1))
  else
    read -r p f < <(sed -E 's/^\[fuzz\] ([0-9]+) targets passed, ([0-9]+) failed$/\1 \2/' <<<"$line")
    passed=$((passed + p)); failed=$((failed + f))
  fi
  timings+=("fuzz targets: $((SECONDS - start)) s")
fi

if [[ -d tests/pages ]] && compgen -G "tests/pages/*.test.mjs" >/dev/null; then
  echo "=== page scripts"
  start=$SECONDS
  log=build/pages.log
  node --test --test-reporter=spec tests/pages/ 2>&1 | tee "$log"
  p=$(grep -E '^ℹ pass [0-9]+' "$log" | awk '{print $3}'); f=$(grep -E '^ℹ fail [0-9]+' "$log" | awk '{print $3}')
  if [[ -z "$p" ]]; then failed=$((failed + 1)); else passed=$((passed + p)); failed=$((failed + ${f:-0})); fi
  timings+=("page scripts: $((SECONDS - start)) s")
fi

echo
for timing in "${timings[@]}"; do echo "$timing"; done
echo "total: $passed passed, $failed failed in $SECONDS s"
[[ $failed -eq 0 ]]
