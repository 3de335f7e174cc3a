// Small measuring helpers shared by the benchmarks.
#pragma once

#include <chrono>
#include <cstdint>

namespace hk::bench {

// Peak resident memory of this process so far, in KiB.
uint64_t pico_residente_kib();

template <class F>
double segundos(F&& f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace hk::bench
