#include "phi/detectar_phi.h"

#include "phi/conteos_phi.h"
#include "phi/reglas_phi.h"

namespace hk {

Resultado<std::optional<Hallazgo>> detectar_columna(const Sesion& s, std::string_view tabla,
                                                    const PerfilColumna& perfil) {
  auto c = contar_muestra_phi(s, tabla, perfil.nombre);
  if (!c) return c.fallo();
  return juzgar_columna(perfil, *c);
}

Resultado<std::vector<Hallazgo>> detectar_phi(const Sesion& s, std::string_view origen) {
  auto t = perfilar_tabla(s, origen);
  if (!t) return t.fallo();
  std::vector<Hallazgo> r;
  for (const auto& p : t->columnas) {
    auto h = detectar_columna(s, t->id, p);
    if (!h) return h.fallo();
    if (*h) r.push_back(std::move(**h));
  }
  return r;
}

}  // namespace hk
