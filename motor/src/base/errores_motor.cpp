#include "base/errores_motor.h"

#include <string_view>

#include "base/motor_sql.h"

namespace hk {

Fallo fallo_del_motor(duckdb_error_type tipo, const char* mensaje) {
  if (tipo == DUCKDB_ERROR_OUT_OF_MEMORY) return fallo_sin_memoria();
  return fallo(engine_error_to_text(mensaje), TipoFallo::motor);
}

Fallo fallo_del_motor(const char* mensaje) {
  // The database writes its error type, then ": ", before each message.
  if (mensaje && std::string_view(mensaje).starts_with("Out of Memory Error: ")) return fallo_sin_memoria();
  return fallo(engine_error_to_text(mensaje), TipoFallo::motor);
}

bool pide_lector_en_serie(const Fallo& f) {
  if (f.tipo != TipoFallo::motor) return false;
  std::string_view t = f.texto;
  for (std::string_view palabra : {"parallel", "quoted new line", "null_padding"})
    if (t.find(palabra) != std::string_view::npos) return true;
  return false;
}

}  // namespace hk
