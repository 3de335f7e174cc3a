#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine (run as root).
# Safe to run again: it only installs what is missing, and fetches the database library once
# for each pinned version.
set -euo pipefail
cd "$(dirname "$0")/.."

PAQUETES=(
  build-essential cmake ninja-build pkg-config git ca-certificates clang-format
  nlohmann-json3-dev libgtest-dev libgmock-dev libicu-dev
  libzip-dev libisal-dev zlib1g-dev libexpat1-dev libxlsxwriter-dev
  python3 python3-openpyxl python3-xlwt python3-dbf
  libbrotli-dev libssl-dev openssl libcpp-httplib-dev libcurl4-openssl-dev libsodium-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libgl1-mesa-dri
  chromium xvfb xauth x11-apps x11-utils xdotool desktop-file-utils
  # a font for the emoji the page writes (the lock of the support form)
  fonts-noto-color-emoji fontconfig
  # for the benchmarks only: the peer reader of bench_binario
  libfreexl-dev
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

# DuckDB: header and prebuilt library from the npm registry, checked by SHA-256. The folder
# holds a stamp of the version it was fetched for; a different pinned version fetches again.
DUCKDB_VERSION=1.4.4
DUCKDB_BINDINGS=1.4.4-r.4
DUCKDB_SHA256=5bb967dcbcd517670ba5f169f238fb9d6787e53752c60ebe24386169d76941ed
DUCKDB_BINDINGS_SHA256=732fac4dc6b8f198870b9c4bb6ddf13544466daca00ad28ba2f1d80de5d7aa4b
DEST=third_party/duckdb
STAMP="duckdb $DUCKDB_VERSION bindings $DUCKDB_BINDINGS"
if [ ! -f "$DEST/libduckdb.so" ] || [ ! -f "$DEST/duckdb.h" ] || [ "$(cat "$DEST/VERSION" 2>/dev/null)" != "$STAMP" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "duckdb@$DUCKDB_VERSION" "@duckdb/node-bindings-linux-x64@$DUCKDB_BINDINGS" >/dev/null)
  check() {
    local f=$1 want=$2 got
    got=$(sha256sum "$f" | cut -d' ' -f1)
    if [ "$got" != "$want" ]; then echo "checksum mismatch for $f: $got" >&2; exit 1; fi
  }
  check "$tmp/duckdb-$DUCKDB_VERSION.tgz" "$DUCKDB_SHA256"
  check "$tmp/duckdb-node-bindings-linux-x64-$DUCKDB_BINDINGS.tgz" "$DUCKDB_BINDINGS_SHA256"
  rm -rf "$DEST"
  mkdir -p "$DEST"
  tar -xzf "$tmp/duckdb-$DUCKDB_VERSION.tgz" -C "$tmp" package/src/duckdb/src/include/duckdb.h
  cp "$tmp/package/src/duckdb/src/include/duckdb.h" "$DEST/duckdb.h"
  rm -rf "$tmp/package"
  tar -xzf "$tmp/duckdb-node-bindings-linux-x64-$DUCKDB_BINDINGS.tgz" -C "$tmp" package/libduckdb.so
  cp "$tmp/package/libduckdb.so" "$DEST/libduckdb.so"
  echo "$STAMP" > "$DEST/VERSION"
fi
# The browser tests' driver, pinned by package-lock.json. It downloads no browser: the tests
# run Debian's chromium.
if [ ! -f node_modules/.package-lock.json ] || ! cmp -s <(sed -n '/"node_modules\/playwright-core"/,/}/p' package-lock.json) \
     <(sed -n '/"node_modules\/playwright-core"/,/}/p' node_modules/.package-lock.json); then
  npm ci --no-audit --no-fund --loglevel=error
fi
echo "dependencies ready"
