// Loading one sheet of a workbook as a new all-text table.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"
#include "leer/libro.h"

namespace hk {

// What a loaded sheet gives: the table's column names in order and the sheet read.
struct HojaCargada {
  std::vector<std::string> columnas;
  std::string hoja;
};

// Opens the workbook at `ruta` (format by extension), reads the sheet named `hoja` or else the
// one with most rows, and creates and fills the table `id`. On failure the table may exist.
Resultado<HojaCargada> cargar_hoja(duckdb_connection con, std::string_view id, const std::string& ruta,
                                   const std::optional<std::string>& hoja);

// How a sheet is loaded: in one pass where its reader can guess the used range (falling back
// to measuring it first whenever the guess fails), its rows appended on a thread of their own;
// or the plain road, measured first, then read and appended on the caller's thread alone.
enum class CaminoCarga { una_pasada, medida };

// The same on a workbook already opened; the rows may cost `limite` bytes in all (text, and
// a fixed amount per cell) before the load is refused as one that expands without bound. Both
// roads give the same table and the same failures.
Resultado<HojaCargada> cargar_hoja_de_libro(duckdb_connection con, std::string_view id, LectorLibro& libro,
                                            const std::optional<std::string>& hoja,
                                            uint64_t limite = std::numeric_limits<uint64_t>::max(),
                                            CaminoCarga camino = CaminoCarga::una_pasada);

}  // namespace hk
