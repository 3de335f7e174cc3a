/*
 * Builds a finding that owns copies of the texts passed in.
 */
#include "phi/hallazgo.h"

namespace hk {

Hallazgo nuevo_hallazgo(std::string_view columna, std::string_view categoria, std::string_view etiqueta, Accion accion,
                        std::string_view confianza, std::string_view motivo) {
  // Values follow Hallazgo's member order; two swapped strings would still compile.
  return Hallazgo{std::string(columna),   std::string(categoria), std::string(etiqueta), accion,
                  std::string(confianza), std::string(motivo)};
}

}  // namespace hk
