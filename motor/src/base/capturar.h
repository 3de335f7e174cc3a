// Work on a thread of its own ends no process: what it throws comes back as a failure value.
#pragma once

#include <type_traits>

#include "base/resultado.h"

namespace hk {

// The failure for the exception being handled now (call only inside a catch block): out of
// memory as `fallo_sin_memoria` (made without asking for memory), any other fault of the work
// as a failure of kind `interno`.
Fallo fallo_de_excepcion() noexcept;

// Runs `f`, which answers a `Resultado`, and answers its result; an exception becomes the
// failure of `fallo_de_excepcion`.
template <class F>
auto capturar(F&& f) noexcept -> std::invoke_result_t<F&> {
  try {
    return f();
  } catch (...) {
    return fallo_de_excepcion();
  }
}

}  // namespace hk
