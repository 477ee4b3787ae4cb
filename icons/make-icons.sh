#!/usr/bin/env bash
# Renders the application icons from the one mark, splash/icon.svg.
# Needs rsvg-convert (librsvg2-bin), ImageMagick's convert and png2icns (icnsutils).
set -euo pipefail
cd "$(dirname "$0")"
mark=../splash/icon.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() { # render SIZE OUT
  rsvg-convert --width "$1" --height "$1" "$mark" --output "$work/raw.png"
  convert "$work/raw.png" -strip -define png:compression-level=9 "PNG32:$2"
}

render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png
for size in 16 48 64 512; do render "$size" "$work/$size.png"; done
convert "$work/16.png" 32x32.png "$work/48.png" "$work/64.png" 128x128.png 128x128@2x.png icon.ico
png2icns icon.icns 32x32.png 128x128.png 128x128@2x.png "$work/512.png" >/dev/null
