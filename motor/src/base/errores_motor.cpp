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

std::string sin_extracto_de_consulta(std::string_view texto) {
  // The excerpt ends the message, after a blank line: "LINE {n}: {statement}" (its text may
  // hold line breaks of its own), then a line of blanks and a caret under the place it points at.
  const size_t p = texto.rfind("\n\nLINE ");
  if (p == std::string_view::npos) return std::string(texto);
  std::string_view resto = texto.substr(p + 7);
  size_t cifras = 0;
  while (cifras < resto.size() && resto[cifras] >= '0' && resto[cifras] <= '9') ++cifras;
  if (cifras == 0 || resto.substr(cifras, 2) != ": ") return std::string(texto);
  const size_t salto = resto.rfind('\n');
  if (salto == std::string_view::npos) return std::string(texto);
  std::string_view marca = resto.substr(salto + 1);
  if (marca.empty() || marca.back() != '^' || marca.find_first_not_of(' ') != marca.size() - 1)
    return std::string(texto);
  std::string_view antes = texto.substr(0, p);
  while (!antes.empty() && antes.back() == '\n') antes.remove_suffix(1);
  return std::string(antes);
}

}  // namespace hk
