#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures (once) and builds one build tree (only $ORLAVO_TARGET when set).
# Warnings are errors here (-DORLAVO_WERROR=OFF among the options turns that off).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
# mold, where installed, links the large test binaries several times faster than the default linker.
if command -v mold >/dev/null; then set -- -DORLAVO_LINKER=mold "$@"; fi
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S . -B "$dir" -G Ninja -DORLAVO_WERROR=ON "$@" >/dev/null
else
  cmake -S . -B "$dir" -DORLAVO_WERROR=ON "$@" >/dev/null
fi
# New jobs wait while the machine is loaded by others. Our own jobs alone keep the load near the number of
# cores, so the limit lies one above it: at the number of cores itself, a build on an idle machine would
# often hold back its own second job. ORLAVO_BUILD_LOAD_LIMIT=0 drops the limit: a build pinned to some cores of a
# machine that others load (taskset) would otherwise run one job at a time.
cores=$(nproc)
limit=${ORLAVO_BUILD_LOAD_LIMIT:-$((cores + 1))}
load_option=()
[[ "$limit" == 0 ]] || load_option=(-l "$limit")
cmake --build "$dir" -j "$cores" ${ORLAVO_TARGET:+--target "$ORLAVO_TARGET"} -- "${load_option[@]}"
