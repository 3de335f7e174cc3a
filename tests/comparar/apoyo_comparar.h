// Helpers of the comparison tests: a table's rows as the preview reads them, and the names of
// the comparison's tables left in the database.
#pragma once

#include <string>
#include <vector>

#include "apoyo_tablas_anchas.h"
#include "leer/vista_previa.h"
#include "unir/apoyo_union.h"

namespace hk::prueba {

// Every row of a table, or of a comparison result, in the order the database gives them.
inline Filas contenido(Sesion& s, const std::string& id) {
  auto v = vista_previa(s, id, 1000000);
  EXPECT_TRUE(v.ok()) << (v.ok() ? "" : v.error());
  return v.ok() ? v->filas : Filas{};
}

// The names of the tables and views whose name starts with "cmp_", sorted.
inline std::vector<std::string> tablas_cmp(Sesion& s) {
  std::vector<std::string> r;
  for (std::string& t : tablas_de(s))
    if (t.starts_with("cmp_")) r.push_back(std::move(t));
  return r;
}

}  // namespace hk::prueba
