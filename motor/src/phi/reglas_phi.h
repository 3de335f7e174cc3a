// The ordered rules that turn a column's name, profile and sample counts into at most one
// finding.
#pragma once

#include <optional>

#include "analizar/perfil.h"
#include "phi/conteos_phi.h"
#include "phi/hallazgo.h"

namespace hk {

// The finding of the first rule that holds for the column, or nothing.
std::optional<Hallazgo> juzgar_columna(const PerfilColumna& perfil, const ConteosPhi& conteos);

}  // namespace hk
