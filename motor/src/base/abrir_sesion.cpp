/*
 * Starts an in-memory DuckDB database sized to the limits of the process and returns a session
 * that owns it, with a fresh random salt. Limits are read first, since the memory and thread
 * settings go into the configuration the database is opened with. Each handle passes to an owner
 * soon after it is made, so a failure at a later step releases what was opened.
 */
#include "base/abrir_sesion.h"

#include <malloc.h>

#include <string>

#include "base/guardas.h"
#include "base/limites_proceso.h"
#include "base/motor_sql.h"

namespace hk {

Resultado<Sesion> abrir_sesion() {
  // The engine's memory and threads follow what this process may use, not the machine alone.
  const AjustesMotor ajustes = ajustes_para(leer_limites_proceso());
  // Under an address-space limit every thread's malloc arena reserves its share: a few serve.
  if (ajustes.arenas > 0) ::mallopt(M_ARENA_MAX, static_cast<int>(ajustes.arenas));
  duckdb_config cfg = nullptr;
  bool sin_config = duckdb_create_config(&cfg) == DuckDBError;
  // Takes the handle before the result is checked, so the early return frees it too.
  ConfigDb config(cfg);
  if (sin_config) return fallo("could not create the database configuration");
  if (duckdb_set_config(config.get(), "duckdb_api", kEtiquetaCliente) == DuckDBError)
    return fallo("could not set the database option duckdb_api");
  // Whole KiB, the remainder dropped: 1073741824 becomes "1048576KiB".
  const std::string memoria = std::to_string(ajustes.memoria / 1024) + "KiB";
  const std::string hilos = std::to_string(ajustes.hilos);
  if (duckdb_set_config(config.get(), "memory_limit", memoria.c_str()) == DuckDBError ||
      duckdb_set_config(config.get(), "threads", hilos.c_str()) == DuckDBError)
    return fallo("could not set the database's memory limit and threads");
  duckdb_database d = nullptr;
  char* error = nullptr;
  bool fallido = duckdb_open_ext(":memory:", &d, config.get(), &error) == DuckDBError;
  // Owns the message until the function returns, so the failure line below can still read `error`.
  TextoDb texto_error(error);
  BaseDb db(d);
  config.reset();
  if (fallido) return fallo(engine_error_to_text(error));
  duckdb_connection con = nullptr;
  if (duckdb_connect(db.get(), &con) == DuckDBError) return fallo("could not connect to the database");
  // The session owns both handles from here on, on every road.
  Sesion sesion(db.release(), con, std::string());
  // Runs before any other statement, so a query that needs an extension not yet loaded fails
  // instead of fetching it.
  HK_PROBAR(engine_execute_batch(con,
                                 "SET autoinstall_known_extensions = false;\n"
                                 "             SET autoload_known_extensions = false;\n"
                                 "             SET temp_directory = '';"));
  // Hashes two random UUIDs into 64 hexadecimal digits, so each session gets its own salt.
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
