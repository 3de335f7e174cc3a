// Ordering of semantic versions.
#pragma once

#include "contexto_app.h"

namespace hk::actualizacion {

// Negative, zero or positive as `a` comes before, with or after `b` by semantic-version
// precedence: major, minor and patch as numbers; a pre-release before its release, its
// dot-separated identifiers compared one by one (numbers as numbers and before words, words
// in ASCII order, a shorter list first); the build part is ignored.
int comparar_versiones(const VersionSemantica& a, const VersionSemantica& b);

}  // namespace hk::actualizacion
