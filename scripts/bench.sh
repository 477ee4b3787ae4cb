#!/usr/bin/env bash
# bench.sh [BUILD_DIR]: builds every benchmark with its reference in a Release tree (default build-bench),
# runs them one after the other and prints each goal with its measured ratio and whether it holds
# (bench/report.py). Exit status 1 when a goal does not hold or was not measured. Not part of test.sh: the
# figures are ratios to references measured alternately in the same run, never pass/fail timings of tests.
set -euo pipefail
export PYTHONDONTWRITEBYTECODE=1
cd "$(dirname "$0")/.."
dir=${1:-build-bench}
results="$dir/bench-results"
# What the build and the benchmarks need (the pages' npm packages among them), as the run and test commands do.
bash scripts/install-deps.sh

# The webview benchmark is built beside the GTK tests (it shares their harness), hence the tests are on.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLAVO_WERROR=ON -DORLAVO_BUILD_TESTS=ON \
  -DORLAVO_BUILD_BENCH=ON >/dev/null
targets=(orlavo)
for source in bench/*_bench.cpp; do targets+=("$(basename "$source" .cpp)"); done
# The webview benchmark and its bare reference exist only where the GTK backend is built. (grep reads the whole
# list: with -q it would stop at the match, and the list's writer, cut off, would fail the pipeline.)
if cmake --build "$dir" --target help | grep '^webview_roundtrip_bench:' >/dev/null; then
  targets+=(webview_roundtrip_bench webview_memory_bench)
fi
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

rm -rf "$results"
mkdir -p "$results"
for target in "${targets[@]}"; do
  [[ "$target" == *_bench ]] || continue
  binary=$(find "$dir" -type f -name "$target" -perm -u+x -print -quit)
  echo "[bench] $target"
  "$binary" --benchmark_out="$results/$target.json" --benchmark_out_format=json --benchmark_format=console || true
done
echo "[bench] launch_overhead.py"
python3 bench/launch_overhead.py --build "$dir" --json "$results/launch_overhead.json" || true
echo "[bench] tray_idle_cpu.py"
python3 bench/tray_idle_cpu.py --build "$dir" --json "$results/tray_idle_cpu.json" || true

echo
python3 bench/report.py "$results"
