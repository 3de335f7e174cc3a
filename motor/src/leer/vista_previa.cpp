/*
 * Reads a table's first rows as optional text for display, and drops tables on request. Both paths
 * check the id against the session before it is quoted into SQL, so an unknown id gets a not-found
 * failure instead of a database error.
 */
#include "leer/vista_previa.h"

#include "base/motor_sql.h"
#include "base/sql_texto.h"

namespace hk {

namespace {

Fallo sin_tabla(std::string_view id) {
  return fallo("No open file with id " + std::string(id) + ".", TipoFallo::no_encontrado);
}

}  // namespace

Resultado<VistaPrevia> vista_previa(const Sesion& s, std::string_view id, uint64_t limite) {
  bool aceptado = s.de_trabajo.contiene(id) || s.buscar(id);
  if (!aceptado) return sin_tabla(id);
  VistaPrevia v;
  // Counts the whole table, whatever `limite` is: 500 rows with a limit of 100 give a total of 500
  // and at most 100 rows.
  auto total = contar_filas(s, id);
  if (!total) return total.fallo();
  v.total = *total;
  auto st = engine_prepare(s.conexion(), "SELECT * FROM " + comillas(id) + " LIMIT " + std::to_string(limite));
  if (!st) return st.fallo();
  auto c = engine_query(*st);
  if (!c) return c.fallo();
  v.columnas = engine_column_names(*c);
  for (;;) {
    auto hay = engine_rows_next(*c);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    std::vector<std::optional<std::string>> fila;
    fila.reserve(c->columnas());
    for (uint64_t i = 0; i < c->columnas(); ++i) fila.push_back(texto_de_celda(*c, i));
    v.filas.push_back(std::move(fila));
  }
  return v;
}

Resultado<void> cerrar_tabla(Sesion& s, std::string_view id) {
  // Tables of work are not looked up here, so an id found only in `de_trabajo` can be previewed
  // but not closed.
  if (!s.buscar(id)) return sin_tabla(id);
  HK_PROBAR(engine_execute_batch(s.conexion(), "DROP TABLE IF EXISTS " + comillas(id)));
  // The record goes only after the drop, so a failed drop leaves the table listed and it can be
  // closed again.
  std::erase_if(s.abiertas, [&](const Tabla& t) { return t.id == id; });
  return exito();
}

}  // namespace hk
