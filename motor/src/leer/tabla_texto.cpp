#include "leer/tabla_texto.h"

#include <unordered_set>

#include "leer/motor_sql.h"
#include "leer/sql_texto.h"
#include "leer/unicode.h"

namespace hk {

std::vector<std::string> nombres_unicos(const std::vector<std::optional<std::string>>& celdas) {
  std::vector<std::string> nombres;
  nombres.reserve(celdas.size());
  std::unordered_set<std::string> tomados;
  for (size_t p = 0; p < celdas.size(); ++p) {
    std::string base;
    if (celdas[p]) base = std::string(recortar_blancos(*celdas[p]));
    if (base.empty()) base = "Column " + std::to_string(p + 1);
    std::string nombre = base;
    for (uint64_t g = 2; tomados.count(minusculas(nombre)); ++g) nombre = base + " (" + std::to_string(g) + ")";
    tomados.insert(minusculas(nombre));
    nombres.push_back(std::move(nombre));
  }
  return nombres;
}

Resultado<void> crear_tabla_texto(duckdb_connection con, std::string_view tabla, const std::vector<std::string>& columnas) {
  std::string sql = "CREATE TABLE " + comillas(tabla) + " (";
  for (size_t i = 0; i < columnas.size(); ++i) {
    if (i) sql += ", ";
    sql += comillas(columnas[i]) + " VARCHAR";
  }
  sql += ")";
  return engine_execute_batch(con, sql);
}

}  // namespace hk
