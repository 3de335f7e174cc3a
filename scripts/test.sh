#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: once in a normal build and once
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and the browser tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure)

# The page in a real browser (Debian's chromium) against the test host of the normal build,
# and the real window under a virtual X display.
node --test --test-concurrency="$(( jobs < 8 ? jobs : 8 ))" tests/web/ tests/ventana/

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHK_SANITIZE=ON -DHK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j "$jobs" --output-on-failure)
