// Previewing and closing open tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// The first `limite` rows of a table with its column names and total row count. Accepts the
// ids of open tables and the session's tables of work.
Resultado<VistaPrevia> vista_previa(const Sesion& s, std::string_view id, uint64_t limite);

// Drops an open table and removes its record; its number is not given again.
Resultado<void> cerrar_tabla(Sesion& s, std::string_view id);

}  // namespace hk
