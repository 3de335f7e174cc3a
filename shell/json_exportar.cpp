/*
 * Reads the export column list from JSON, each column through the shared record reader and its
 * action through the enumeration reader. The first failing column ends the whole list with its
 * error.
 */
#include "json_exportar.h"

#include <array>

namespace hk {

// The index is cast directly, so kNombresAccion must keep the order of Accion's enumerators.
Resultado<Accion> leer_accion(const json& v) {
  auto i = leer_enumeracion(v, kNombresAccion);
  if (!i) return i.fallo();
  return static_cast<Accion>(*i);
}

Resultado<ColumnaExport> leer_columna_export(const json& v) {
  ColumnaExport c;
  const std::array<Miembro, 3> miembros{{
      miembro("origen", true, c.origen, leer_texto),
      miembro("nombre", true, c.nombre, leer_texto),
      miembro("accion", false, c.accion, leer_accion),
  }};
  HK_PROBAR(leer_registro(v, "struct ColumnaExport", miembros));
  return c;
}

Resultado<std::vector<ColumnaExport>> leer_columnas_export(const json& v) {
  return leer_lista<ColumnaExport>(v, leer_columna_export);
}

}  // namespace hk
