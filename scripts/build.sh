#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures (once) and builds one build tree (only $ORLAVO_TARGET when set).
# Warnings are errors here (-DORLAVO_WERROR=OFF among the options turns that off).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S . -B "$dir" -G Ninja -DORLAVO_WERROR=ON "$@" >/dev/null
else
  cmake -S . -B "$dir" -DORLAVO_WERROR=ON "$@" >/dev/null
fi
cmake --build "$dir" -j "$(nproc)" ${ORLAVO_TARGET:+--target "$ORLAVO_TARGET"} -- -l "$(nproc)"
