// Open tables for join tests: an all-text table filled from literal rows and registered in the
// session as an open file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apoyo_sesion.h"
#include "base/sql_texto.h"
#include "unir/mapas_clave.h"

namespace hk {

inline void PrintTo(const Sugerencia& s, std::ostream* os) {
  *os << "{" << s.causa << ", " << s.explicacion << ", " << s.filas << "}";
}

}  // namespace hk

namespace hk::prueba {

using Celda = std::optional<std::string>;
using Filas = std::vector<std::vector<Celda>>;

inline void abrir_tabla(Sesion& s, const std::string& id, const std::string& nombre,
                        const std::vector<std::string>& columnas, const Filas& filas) {
  std::string def;
  for (size_t i = 0; i < columnas.size(); ++i) def += (i ? ", " : "") + comillas(columnas[i]) + " VARCHAR";
  ejecutar(s, "CREATE TABLE " + comillas(id) + " (" + def + ")");
  {
    auto a = engine_appender_create(s.conexion(), id);
    ASSERT_TRUE(a.ok()) << a.error();
    for (const auto& f : filas) ASSERT_TRUE(engine_appender_append_row(*a, f).ok());
    ASSERT_TRUE(engine_appender_flush(*a).ok());
  }
  s.abiertas.push_back(Tabla{id, nombre, "/datos/" + nombre, std::nullopt, columnas, filas.size()});
}

// A one-column table from a list of values.
inline void abrir_columna(Sesion& s, const std::string& id, const std::string& nombre, const std::string& columna,
                          const std::vector<Celda>& valores) {
  Filas f;
  for (const auto& v : valores) f.push_back({v});
  abrir_tabla(s, id, nombre, {columna}, f);
}

// Number of scratch tables of the join engine left in the database.
inline int64_t tablas_temporales(Sesion& s) {
  auto n = engine_query_row_i64(s.conexion(),
                                "SELECT count(*) FROM duckdb_tables() WHERE starts_with(table_name, '__qm_')");
  return n.ok() ? *n : -1;
}

}  // namespace hk::prueba
