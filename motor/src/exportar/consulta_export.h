// A query of an export or masked preview, run with the session's salt bound when one of its
// expressions needs it.
#pragma once

#include <string>
#include <string_view>

#include "base/motor_sql.h"
#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// SQL text and whether it reads the salt parameter.
struct ConsultaExport {
  std::string texto;
  bool usa_sal = false;
};

// The rows of an export: "SELECT {lista} FROM {tabla}", which can also be read in rowid ranges.
struct FuenteExport {
  ConsultaExport lista{"*", false};
  std::string tabla;

  // "(SELECT {lista} FROM {tabla}{filtro})", the table written as an identifier.
  ConsultaExport interna(std::string_view filtro = {}) const;
};

// A running query: the statement lives as long as its rows are read.
struct FilasExport {
  Sentencia sentencia;
  Cursor cursor;
};

// Prepares and runs the query, binding the salt when it needs it; the database's message on
// failure.
Resultado<FilasExport> abrir_consulta(const Sesion& s, const ConsultaExport& consulta);
// The same on another connection of the session's database.
Resultado<FilasExport> abrir_consulta(duckdb_connection con, std::string_view sal, const ConsultaExport& consulta);

// A non-NULL VARCHAR cell as it lies in the current chunk (read in place, without a call into
// the database library per cell).
inline std::string_view texto_varchar(const Cursor& c, uint64_t col) {
  const auto* s = static_cast<const duckdb_string_t*>(c.datos(col)) + c.fila_en_chunk();
  uint32_t n = s->value.inlined.length;
  return {n <= sizeof(s->value.inlined.inlined) ? s->value.inlined.inlined : s->value.pointer.ptr, n};
}

// The text of a non-NULL cell as `texto_de_celda` gives it, without a copy when the cell is
// valid UTF-8 text; `reserva` holds the text otherwise.
std::string_view texto_de_celda_export(const Cursor& c, uint64_t col, std::string& reserva);

}  // namespace hk
