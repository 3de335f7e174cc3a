#!/usr/bin/env bash
# Installs the dependencies, builds, and runs every test: once in a normal build, once built
# with AddressSanitizer and UndefinedBehaviorSanitizer, once built with ThreadSanitizer, and the
# browser tests. Every build treats a compiler warning as an error.
#
# With --rapido (for the edit-and-test loop): nothing is installed, and only the normal build,
# its C++ tests and the browser tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
rapido=false
[ "${1:-}" = "--rapido" ] && rapido=true
$rapido || bash scripts/install-deps.sh
jobs=$(nproc)
estricto=(-G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON)
navegador=$(( jobs < 8 ? jobs : 8 ))

bash scripts/capas.sh
# One format for the C++ code: Debian 12's clang-format with the committed .clang-format.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

cmake -S . -B build "${estricto[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure)

if $rapido; then
  node --test --test-concurrency="$navegador" tests/web/
  exit 0
fi

# The page in a real browser (Debian's chromium) against the test host of the normal build,
# and the real window under a virtual X display.
node --test --test-concurrency="$navegador" tests/web/ tests/ventana/

cmake -S . -B build-asan "${estricto[@]}" -DCMAKE_BUILD_TYPE=Debug -DHK_SANITIZE=ON -DHK_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest -j "$jobs" --output-on-failure)

# ThreadSanitizer: tests/tsan.supp says which uninstrumented prebuilt libraries are left out.
# The lock-order detector is off: before a fork (the tests' children) DuckDB's allocator holds
# more locks at once than the detector can track, which stops the process.
cmake -S . -B build-tsan "${estricto[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHK_SANITIZE_THREAD=ON -DHK_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS="suppressions=$PWD/../tests/tsan.supp detect_deadlocks=0 halt_on_error=1" \
   ctest -j "$jobs" --output-on-failure)
