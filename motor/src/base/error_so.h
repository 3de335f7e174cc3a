// The operating system's message for an error number, as the user sees it.
#pragma once

#include <string>

#include "base/resultado.h"

namespace hk {

// "{message} (os error {n})", the message repaired to valid UTF-8.
std::string error_so(int numero);
inline Fallo fallo_so(int numero) { return fallo(error_so(numero), TipoFallo::sistema); }

}  // namespace hk
