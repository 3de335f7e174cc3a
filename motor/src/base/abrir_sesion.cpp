#include "base/abrir_sesion.h"

#include "base/motor_sql.h"

namespace hk {

Resultado<Sesion> abrir_sesion() {
  duckdb_config config = nullptr;
  if (duckdb_create_config(&config) == DuckDBError) return fallo("could not create the database configuration");
  if (duckdb_set_config(config, "duckdb_api", kEtiquetaCliente) == DuckDBError) {
    duckdb_destroy_config(&config);
    return fallo("could not set the database option duckdb_api");
  }
  duckdb_database db = nullptr;
  char* error = nullptr;
  bool fallido = duckdb_open_ext(":memory:", &db, config, &error) == DuckDBError;
  duckdb_destroy_config(&config);
  if (fallido) {
    std::string texto = engine_error_to_text(error);
    if (error) duckdb_free(error);
    return fallo(texto);
  }
  duckdb_connection con = nullptr;
  if (duckdb_connect(db, &con) == DuckDBError) {
    duckdb_close(&db);
    return fallo("could not connect to the database");
  }
  // The session owns both handles from here on, on every road.
  Sesion sesion(db, con, std::string());
  HK_PROBAR(engine_execute_batch(con,
                                 "SET autoinstall_known_extensions = false;\n"
                                 "             SET autoload_known_extensions = false;\n"
                                 "             SET temp_directory = '';"));
  auto s = engine_prepare(con, "SELECT sha256(gen_random_uuid()::VARCHAR || gen_random_uuid()::VARCHAR)");
  if (!s) return s.fallo();
  auto c = engine_query(*s);
  if (!c) return c.fallo();
  auto hay = engine_rows_next(*c);
  if (!hay) return hay.fallo();
  if (!*hay) return fallo("Query returned no rows");
  auto sal = engine_row_get_text_first(*c);
  if (!sal) return sal.fallo();
  sesion.sal = std::move(*sal);
  return sesion;
}

}  // namespace hk
