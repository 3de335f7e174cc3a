// Detection of protected health information in a table: every column profiled, sampled and
// judged on its own.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "analizar/perfil.h"
#include "base/resultado.h"
#include "base/sesion.h"
#include "phi/hallazgo.h"

namespace hk {

// The findings of an open table or of a named table of work of the session (the join's
// result), in column order; a column without a finding is absent. The first failure ends the scan and no list is given.
Resultado<std::vector<Hallazgo>> detectar_phi(const Sesion& s, std::string_view origen);

// The finding of one column of database table `tabla`, from its profile and its sample.
Resultado<std::optional<Hallazgo>> detectar_columna(const Sesion& s, std::string_view tabla,
                                                    const PerfilColumna& perfil);

}  // namespace hk
