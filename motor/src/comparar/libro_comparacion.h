// The comparison workbook: a summary sheet of the page's label and value pairs, then the
// changed cells, the added rows and the removed rows of the last comparison.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// Writes the workbook at `ruta` (a name ending in .xlsx in any case): sheets "Summary",
// "Changed", "Added" and "Removed". Nothing at `ruta` changes unless the whole workbook is
// written. Failure: the refusal's text, the database's message (no comparison yet) or the
// writer's.
Resultado<void> guardar_comparacion(const Sesion& s, const std::string& ruta,
                                    const std::vector<std::pair<std::string, std::string>>& resumen);

}  // namespace hk
