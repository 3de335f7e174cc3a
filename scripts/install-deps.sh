#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine (run as root).
# Safe to run again: it only installs what is missing, and fetches the database library once.
set -euo pipefail
cd "$(dirname "$0")/.."

PAQUETES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  nlohmann-json3-dev libgtest-dev libgmock-dev libicu-dev
  libzip-dev libexpat1-dev libfreexl-dev libxlsxwriter-dev
  python3 python3-openpyxl python3-xlwt python3-odf python3-dbf
  libbrotli-dev libssl-dev openssl libcpp-httplib-dev libcurl4-openssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgl1-mesa-dri
  chromium xvfb xauth x11-apps x11-utils xdotool desktop-file-utils
)
# npm comes with Node.js where Node.js came from its own packages; Debian's own npm otherwise.
command -v npm >/dev/null 2>&1 || PAQUETES+=(npm)

faltan=()
for p in "${PAQUETES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltan+=("$p")
done
if [ ${#faltan[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${faltan[@]}"
fi

# DuckDB 1.4.4: header and prebuilt library from the npm registry, checked by sha1.
DEST=third_party/duckdb
if [ ! -f "$DEST/libduckdb.so" ] || [ ! -f "$DEST/duckdb.h" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent duckdb@1.4.4 @duckdb/node-bindings-linux-x64@1.4.4-r.4 >/dev/null)
  check() {
    local f=$1 want=$2 got
    got=$(sha1sum "$f" | cut -d' ' -f1)
    if [ "$got" != "$want" ]; then echo "checksum mismatch for $f: $got" >&2; exit 1; fi
  }
  check "$tmp/duckdb-1.4.4.tgz" 7878d3c20c23b0f6c583c1b389c2632f0de5b0b1
  check "$tmp/duckdb-node-bindings-linux-x64-1.4.4-r.4.tgz" 35b98717b3ffc480554d6705d3a2a082ce66193d
  mkdir -p "$DEST"
  tar -xzf "$tmp/duckdb-1.4.4.tgz" -C "$tmp" package/src/duckdb/src/include/duckdb.h
  cp "$tmp/package/src/duckdb/src/include/duckdb.h" "$DEST/duckdb.h"
  rm -rf "$tmp/package"
  tar -xzf "$tmp/duckdb-node-bindings-linux-x64-1.4.4-r.4.tgz" -C "$tmp" package/libduckdb.so
  cp "$tmp/package/libduckdb.so" "$DEST/libduckdb.so"
fi
# The browser tests' driver, pinned by package-lock.json. It downloads no browser: the tests
# run Debian's chromium.
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s <(sed -n '/"node_modules\/playwright-core"/,/}/p' package-lock.json) \
     <(sed -n '/"node_modules\/playwright-core"/,/}/p' node_modules/.package-lock.json); then
  npm ci --no-audit --no-fund --loglevel=error
fi
echo "dependencies ready"
