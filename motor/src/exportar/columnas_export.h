// The export column list: which source columns are written, under which names and with which
// masking action, turned into the SELECT list of the export query; and the masked preview.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"
#include "exportar/consulta_export.h"
#include "phi/accion.h"

namespace hk {

// One exported field.
struct ColumnaExport {
  std::string origen;
  std::string nombre;
  Accion accion = Accion::keep;
  bool operator==(const ColumnaExport&) const = default;
};

// The SELECT list of the columns over the source `origen` (an open table's id, "resultado"
// or a "cmp_" table), checked against the source's columns. `usa_sal` is set when an
// expression reads the salt parameter.
Resultado<ConsultaExport> seleccion_exportar(const Sesion& s, std::string_view origen,
                                             const std::vector<ColumnaExport>& columnas);

// The first three rows of the source through the column list, with the source's row count.
Resultado<VistaPrevia> previa_mascara(const Sesion& s, std::string_view origen,
                                      const std::vector<ColumnaExport>& columnas);

}  // namespace hk
