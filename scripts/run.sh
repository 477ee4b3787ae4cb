#!/usr/bin/env bash
# The run command: installs dependencies, builds, lays out the resource folder around the executable
# (out/run/: the executable, "backend" with the stand-in speech service, "python/bin/python3") and launches it.
# Without a display it runs the headless backend and writes its trace to out/run/trace.jsonl.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
ORLAVO_TARGET=orlavo bash scripts/build.sh build

out=out/run
mkdir -p "$out/python/bin"
cp -f build/src/orlavo "$out/orlavo"
# The GTK backend's module, loaded from beside the executable when a display is used.
if [[ -f build/src/liborlavo-gtk.so ]]; then cp -f build/src/liborlavo-gtk.so "$out/"; else rm -f "$out/liborlavo-gtk.so"; fi
if [[ -d tools/stand-in-service ]]; then
  rm -rf "$out/backend"
  cp -r tools/stand-in-service "$out/backend"
fi
# Debian's own interpreter when there is one: a version manager's shim found first in PATH starts several times
# slower and adds its own variables to the service's environment.
python=/usr/bin/python3
[[ -x "$python" ]] || python=$(command -v python3)
ln -sf "$python" "$out/python/bin/python3"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]] || [[ "${ORLAVO_BACKEND:-}" == headless ]]; then
  export ORLAVO_BACKEND=headless
  export ORLAVO_HEADLESS_TRACE="${ORLAVO_HEADLESS_TRACE:-$PWD/$out/trace.jsonl}"
  echo "[run] headless backend; trace: $ORLAVO_HEADLESS_TRACE (Ctrl-C quits)"
fi
exec "$out/orlavo" "$@"
