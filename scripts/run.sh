#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the program. Until the window exists this
# starts the command runner: type one JSON command a line, e.g. {"cmd":"preferencias","args":{}}
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
exec build/halvenkit-cmd "$@"
