// The sheet names of a workbook, so that one can be chosen before opening.
#pragma once

#include <string>
#include <vector>

#include "base/resultado.h"

namespace hk {

// Sheet names in workbook order (none for a workbook without sheets).
Resultado<std::vector<std::string>> listar_hojas(const std::string& ruta);

}  // namespace hk
