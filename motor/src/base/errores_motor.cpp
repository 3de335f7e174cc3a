#include "base/errores_motor.h"

#include <string_view>

namespace hk {

bool pide_lector_en_serie(const Fallo& f) {
  if (f.tipo != TipoFallo::motor) return false;
  std::string_view t = f.texto;
  for (std::string_view palabra : {"parallel", "quoted new line", "null_padding"})
    if (t.find(palabra) != std::string_view::npos) return true;
  return false;
}

}  // namespace hk
