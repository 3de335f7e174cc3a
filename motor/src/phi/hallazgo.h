// One column's finding of protected health information and what to do with it.
#pragma once

#include <string>
#include <string_view>

#include "phi/accion.h"

namespace hk {

struct Hallazgo {
  std::string columna;
  std::string categoria;  // "ssn", "email", "phone", "url", "text", "birth", "zip", "address",
                          // "city", "name", "id", "age" or "date"
  std::string etiqueta;   // label shown to the user
  Accion sugerida = Accion::keep;
  std::string confianza;  // "alta" or "media"
  std::string motivo;     // reason shown to the user

  bool operator==(const Hallazgo&) const = default;
};

Hallazgo nuevo_hallazgo(std::string_view columna, std::string_view categoria, std::string_view etiqueta, Accion accion,
                        std::string_view confianza, std::string_view motivo);

}  // namespace hk
