#include "base/capturar.h"

#include <exception>
#include <new>

namespace hk {

Fallo fallo_de_excepcion() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return Fallo{"Not enough memory to finish this task.", TipoFallo::interno};
  } catch (...) {
    return Fallo{"An internal error stopped this task.", TipoFallo::interno};
  }
}

}  // namespace hk
