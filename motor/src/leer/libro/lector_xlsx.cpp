#include "leer/libro.h"

namespace hk {

Resultado<std::unique_ptr<LectorLibro>> abrir_xlsx(const std::string&) {
  return fallo("Cannot detect file format");
}

}  // namespace hk
