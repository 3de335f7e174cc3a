// Semantic versions: reading them and their ordering.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

// major.minor.patch with optional pre-release and build parts.
struct VersionSemantica {
  uint64_t mayor = 0, menor = 0, parche = 0;
  std::string previa, construccion;
  // "major.minor.patch", then "-" and the pre-release part and "+" and the build part when present.
  std::string texto() const;
};
// Reads a semantic version text; nothing when the text is not one.
std::optional<VersionSemantica> leer_version(std::string_view texto);

}  // namespace hk

namespace hk::actualizacion {

// Negative, zero or positive as `a` comes before, with or after `b` by semantic-version
// precedence: major, minor and patch as numbers; a pre-release before its release, its
// dot-separated identifiers compared one by one (numbers as numbers and before words, words
// in ASCII order, a shorter list first); the build part is ignored.
int comparar_versiones(const VersionSemantica& a, const VersionSemantica& b);

}  // namespace hk::actualizacion
