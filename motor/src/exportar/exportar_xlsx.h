// The Excel export of a table: one sheet, a bold header row and every value as text.
#pragma once

#include <string>

#include "base/resultado.h"
#include "base/sesion.h"
#include "exportar/consulta_export.h"
#include "exportar/libro_xlsx.h"

namespace hk {

inline constexpr const char* kHojaExport = "Quillmesh";

// Writes the rows of "SELECT * FROM {interna}" into a new workbook at `ruta`. The workbook is
// assembled beside the target and moved over it once saved; on failure nothing at `ruta`
// changes. Failure: the writer's or the database's message.
Resultado<void> exportar_xlsx(const Sesion& s, const ConsultaExport& interna, const std::string& ruta);

// Adds a sheet `nombre` to `libro` holding the rows of "SELECT * FROM {consulta}": a bold
// header row of the column names, then every value as a text cell (NULL writes no cell).
// Failure: the writer's or the database's message.
Resultado<void> escribir_hoja(LibroXlsx& libro, const Sesion& s, const std::string& nombre,
                              const ConsultaExport& consulta);

}  // namespace hk
