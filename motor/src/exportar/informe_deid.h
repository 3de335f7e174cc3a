// The de-identification report written beside a masked export.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/resultado.h"
#include "exportar/columnas_export.h"

namespace hk {

// The last path component as UTF-8; empty when the path has no file name.
std::string nombre_de_archivo(const std::string& ruta);

// "{} - de-identification report.txt" in the export's folder, with the export's file name
// without its last extension.
std::filesystem::path ruta_informe_deid(const std::string& ruta);

// The whole report, every line ending in LF.
std::string texto_informe_deid(const std::string& ruta, const std::vector<ColumnaExport>& columnas, uint64_t filas,
                               std::chrono::system_clock::time_point ahora);

// Writes the report (the old report is replaced only once the new one is complete).
Resultado<void> escribir_informe_deid(const std::string& ruta, const std::vector<ColumnaExport>& columnas,
                                      uint64_t filas);

}  // namespace hk
