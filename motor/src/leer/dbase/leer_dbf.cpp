#include "leer/dbase/leer_dbf.h"

#include "leer/dbase/tabla_dbf.h"
#include "leer/motor_sql.h"
#include "leer/sql_texto.h"
#include "leer/tabla_texto.h"

namespace hk {

namespace {

Resultado<std::vector<std::string>> cargar(duckdb_connection con, std::string_view id, dbf::TablaDbf& tabla,
                                           std::vector<std::string> nombres) {
  auto apendice = engine_appender_create(con, id);
  if (!apendice) return apendice.fallo();
  // Each field's value is taken by its position, so fields of the same name keep their own.
  std::vector<std::optional<std::string_view>> fila;
  while (true) {
    auto hay = tabla.siguiente(fila);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    HK_PROBAR(engine_appender_append_views(*apendice, fila));
  }
  HK_PROBAR(engine_appender_flush(*apendice));
  return nombres;
}

}  // namespace

Resultado<std::vector<std::string>> leer_dbf(duckdb_connection con, std::string_view id, const std::string& ruta) {
  auto tabla = dbf::TablaDbf::abrir(ruta);
  if (!tabla) return tabla.fallo();

  std::vector<std::optional<std::string>> cabecera;
  cabecera.reserve(tabla->campos().size());
  for (const auto& c : tabla->campos()) cabecera.emplace_back(c.nombre);
  std::vector<std::string> nombres = nombres_unicos(cabecera);

  HK_PROBAR(crear_tabla_texto(con, id, nombres));
  auto r = cargar(con, id, *tabla, std::move(nombres));
  // A load that fails part-way leaves no half-filled table behind (the appender is gone by now).
  if (!r) (void)engine_execute_batch(con, "DROP TABLE IF EXISTS " + comillas(id));
  return r;
}

}  // namespace hk
