// JSON form of the export column list.
#pragma once

#include <vector>

#include "exportar/columnas_export.h"
#include "json_lector.h"

namespace hk {

Resultado<Accion> leer_accion(const json& v);
// One `ColumnaExport`: `origen` and `nombre` required, `accion` "keep" when missing.
Resultado<ColumnaExport> leer_columna_export(const json& v);
Resultado<std::vector<ColumnaExport>> leer_columnas_export(const json& v);

}  // namespace hk
