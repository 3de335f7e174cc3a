/*
 * Wraps an export's SELECT list as a subquery, opens queries as a statement and cursor kept
 * together, and reads cells as text. The salt flag passes from the list to the subquery and
 * decides whether the parameter is bound before the query runs.
 */
#include "exportar/consulta_export.h"

#include "base/sql_texto.h"
#include "base/unicode.h"
#include "phi/accion.h"

namespace hk {

ConsultaExport FuenteExport::interna(std::string_view filtro) const {
  return {"(SELECT " + lista.texto + " FROM " + comillas(tabla) + std::string(filtro) + ")", lista.usa_sal};
}

Resultado<FilasExport> abrir_consulta(const Sesion& s, const ConsultaExport& consulta) {
  return abrir_consulta(s.conexion(), s.sal, consulta);
}

Resultado<FilasExport> abrir_consulta(duckdb_connection con, std::string_view sal, const ConsultaExport& consulta) {
  FilasExport f;
  auto st = engine_prepare(con, consulta.texto);
  if (!st) return st.fallo();
  f.sentencia = std::move(*st);
  Resultado<Cursor> c = fallo("");
  if (consulta.usa_sal) {
    HK_PROBAR(engine_bind_text(f.sentencia, kParametroSal, sal));
    c = engine_statement_execute(f.sentencia);
  } else {
    c = engine_query(f.sentencia);
  }
  if (!c) return c.fallo();
  f.cursor = std::move(*c);
  return f;
}

std::string_view texto_de_celda_export(const Cursor& c, uint64_t col, std::string& reserva) {
  if (c.tipo(col) == DUCKDB_TYPE_VARCHAR) {
    std::string_view v = texto_varchar(c, col);
    bool ascii = true;
    for (char ch : v) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    // Pure ASCII skips the validity check. Other text that fails it is converted into `reserva`,
    // and the returned view then lasts only until `reserva` changes.
    if (ascii || utf8_valido(v)) return v;
  }
  reserva = texto_de_celda(c, col).value_or(std::string());
  return reserva;
}

}  // namespace hk
