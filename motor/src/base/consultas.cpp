/*
 * Takes a parameterless statement through prepare, query and row stepping, and turns its first row
 * or first column into plain values, handing back a failure from whichever step met it.
 */
#include "base/consultas.h"

#include "base/motor_sql.h"

namespace hk {

Resultado<std::optional<Cursor>> primera_fila(duckdb_connection con, std::string_view sql) {
  auto st = engine_prepare(con, sql);
  if (!st) return st.fallo();
  auto c = engine_query(*st);
  if (!c) return c.fallo();
  auto hay = engine_rows_next(*c);
  if (!hay) return hay.fallo();
  if (!*hay) return std::optional<Cursor>();
  // Moving the cursor keeps it on its row, as the chunk and the row position move with it.
  return std::optional<Cursor>(std::move(*c));
}

Resultado<std::vector<int64_t>> consultar_enteros(duckdb_connection con, std::string_view sql, size_t cuantos) {
  auto c = primera_fila(con, sql);
  if (!c) return c.fallo();
  // With no row the zeros are the answer; with a row, asking for more cells than it has fails.
  std::vector<int64_t> r(cuantos, 0);
  if (!*c) return r;
  for (size_t i = 0; i < cuantos; ++i) {
    auto x = engine_row_get_opt_i64(**c, i);
    if (!x) return x.fallo();
    r[i] = x->value_or(0);
  }
  return r;
}

Resultado<std::vector<std::string>> leer_textos(duckdb_connection con, std::string_view sql) {
  auto st = engine_prepare(con, sql);
  if (!st) return st.fallo();
  auto c = engine_query(*st);
  if (!c) return c.fallo();
  std::vector<std::string> r;
  for (;;) {
    auto hay = engine_rows_next(*c);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    // NULL becomes an empty string, keeping one entry per row.
    r.push_back(texto_de_celda(*c, 0).value_or(std::string()));
  }
  return r;
}

}  // namespace hk
