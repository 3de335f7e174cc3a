// The export of the join result or an open table to a CSV file or an Excel workbook.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"
#include "exportar/columnas_export.h"
#include "exportar/opciones_csv.h"

namespace hk {

// Excel sheets hold this many data rows under their header row.
inline constexpr uint64_t kFilasMaxExcel = 1048575;

struct PeticionExport {
  std::string ruta;
  // None: every column under its own name.
  std::optional<std::vector<ColumnaExport>> columnas;
  std::string origen = "resultado";
};

// The lower-cased extension of the path's file name; none when the name is missing, is "..",
// holds no "." or only a leading one.
std::optional<std::string> extension_export(const std::string& ruta);

// Checks the source, the column list and the file kind (in that order, before any file is
// touched), writes the file, and answers the source's row count.
Resultado<uint64_t> exportar_origen(const Sesion& s, const PeticionExport& p, const OpcionesCsv& csv);

}  // namespace hk
