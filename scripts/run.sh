#!/usr/bin/env bash
# Installs the dependencies, builds the program alone (not the tests nor the benchmarks), and
# opens its window. Arguments are files to open at start, named relative to the caller's
# folder: the program runs where it was called.
set -euo pipefail
raiz="$(cd "$(dirname "$0")/.." && pwd)"
bash "$raiz/scripts/install-deps.sh"
cmake -S "$raiz" -B "$raiz/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$raiz/build" -j "$(nproc)" --target halvenkit
exec "$raiz/build/halvenkit" "$@"
