// The relationships of the parts of a package (.xlsx, .xlsb): where a relationship part lies,
// and one Relationship element read the same way for every format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hk {

struct Relacion {
  std::string id;
  std::string tipo;     // the type URI
  std::string destino;  // the target: as written, or a part name where the reader resolves it
};

// The relationship part of `parte` ("_rels/.rels" for "", the package itself).
std::string parte_de_relaciones(const std::string& parte);
// The relationship a Relationship element's attributes give (names without a prefix); none
// for an external target or one without a target.
std::optional<Relacion> relacion_de(const char** atributos);
// The last component of a relationship's type: "worksheet", "styles", "officeDocument", …
std::string_view tipo_corto(const Relacion& r);

}  // namespace hk
