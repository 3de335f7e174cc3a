#include "base/capturar.h"

#include <exception>
#include <new>

namespace hk {

Fallo fallo_de_excepcion() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // Memory ran out: nothing here may ask for more, or a second failure ends the process.
    return fallo_sin_memoria();
  } catch (...) {
    try {
      return Fallo{"An internal error stopped this task.", TipoFallo::interno};
    } catch (...) {
      return fallo_sin_memoria();
    }
  }
}

}  // namespace hk
