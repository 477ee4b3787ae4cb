#!/usr/bin/env bash
# Installs what the build, the application and the tests need. Quick when everything is present.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  nlohmann-json3-dev libcurl4-openssl-dev libcurl4 libssl-dev libbrotli-dev libpng-dev libsecret-1-dev  # libcurl4: the OpenSSL libcurl.so.4, loaded when the first HTTPS request is made
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  xvfb xauth x11-utils xcompmgr libx11-dev libxtst-dev imagemagick chromium minisign openssl python3 nodejs npm
  dbus-daemon gnome-keyring openbox
  mold  # links the test binaries in a fraction of the default linker's time (scripts/build.sh)
  clang-16 libclang-rt-16-dev  # the fuzz targets (scripts/fuzz.sh): libFuzzer with ASan and UBSan
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# node and python3 may come from outside Debian's packages on some images; accept those as present.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
if command -v python3 >/dev/null; then missing=("${missing[@]/python3}"); fi
read -r -a missing <<<"${missing[*]:-}"

if ((${#missing[@]})); then
  echo "[deps] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages: fonts for the embedded pages and the page-test tools.
if [[ ! -f node_modules/.orlavo-installed ]] || [[ package.json -nt node_modules/.orlavo-installed ]] \
   || [[ package-lock.json -nt node_modules/.orlavo-installed ]]; then
  echo "[deps] installing npm packages"
  if [[ -f package-lock.json ]]; then npm ci --no-audit --no-fund; else npm install --no-audit --no-fund; fi
  touch node_modules/.orlavo-installed
fi
