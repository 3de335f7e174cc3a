#include "leer/dbase/leer_dbf.h"

#include <filesystem>

#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "leer/dbase/tabla_dbf.h"
#include "leer/presupuesto_carga.h"
#include "leer/tabla_texto.h"

namespace hk {

namespace {

Resultado<std::vector<std::string>> cargar(duckdb_connection con, std::string_view id, dbf::TablaDbf& tabla,
                                           std::vector<std::string> nombres, uint64_t limite) {
  PresupuestoCarga presupuesto(limite);
  auto apendice = engine_appender_create(con, id);
  if (!apendice) return apendice.fallo();
  // Each field's value is taken by its position, so fields of the same name keep their own.
  std::vector<std::optional<std::string_view>> fila;
  auto llenar = [&]() -> Resultado<void> {
    while (true) {
      auto hay = tabla.siguiente(fila);
      if (!hay) return hay.fallo();
      if (!*hay) return exito();
      HK_PROBAR(presupuesto.contar(fila));
      HK_PROBAR(engine_appender_append_views(*apendice, fila));
    }
  };
  auto r = llenar();
  if (r) r = engine_appender_flush(*apendice);
  // The rows of a load that failed are thrown away with the appender, never copied into the
  // table that is dropped next.
  if (!r) {
    apendice->descartar();
    return r.fallo();
  }
  return nombres;
}

}  // namespace

Resultado<std::vector<std::string>> leer_dbf(duckdb_connection con, std::string_view id, const std::string& ruta,
                                             std::optional<uint64_t> limite_pedido) {
  auto tabla = dbf::TablaDbf::abrir(ruta);
  if (!tabla) return tabla.fallo();

  std::vector<std::optional<std::string>> cabecera;
  cabecera.reserve(tabla->campos().size());
  for (const auto& c : tabla->campos()) cabecera.emplace_back(c.nombre);
  std::vector<std::string> nombres = nombres_unicos(cabecera);

  HK_PROBAR(crear_tabla_texto(con, id, nombres));
  // The memo file holds texts of its own: its size counts with the table's.
  std::error_code ec;
  auto tam = std::filesystem::file_size(ruta, ec);
  uint64_t limite =
      limite_pedido.value_or(limite_de_carga((ec ? uint64_t{0} : static_cast<uint64_t>(tam)) + tabla->tamano_memo()));
  auto r = cargar(con, id, *tabla, std::move(nombres), limite);
  // A load that fails part-way leaves no half-filled table behind (the appender is gone by now).
  if (!r) (void)engine_execute_batch(con, "DROP TABLE IF EXISTS " + comillas(id));
  return r;
}

}  // namespace hk
