#include "phi/detectar_phi.h"

#include <algorithm>
#include <thread>

#include "leer/vista_previa.h"
#include "phi/conteos_phi.h"
#include "phi/muestras_a_la_vez.h"
#include "phi/reglas_phi.h"

namespace hk {

namespace {

// Extra connections that sample columns while the table is profiled.
unsigned hilos_de_muestra() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// The column names of a source that can be profiled, or nothing (the profile then gives the error).
std::optional<std::vector<std::string>> columnas_de(const Sesion& s, std::string_view origen) {
  if (s.de_trabajo.etiqueta(origen)) {
    auto v = vista_previa(s, origen, 0);
    if (!v) return std::nullopt;
    return std::move(v->columnas);
  }
  const Tabla* t = s.buscar(origen);
  if (!t) return std::nullopt;
  return t->columnas;
}

}  // namespace

Resultado<std::optional<Hallazgo>> detectar_columna(const Sesion& s, std::string_view tabla,
                                                    const PerfilColumna& perfil) {
  auto c = contar_muestra_phi(s, tabla, perfil.nombre);
  if (!c) return c.fallo();
  return juzgar_columna(perfil, *c);
}

Resultado<std::vector<Hallazgo>> detectar_phi(const Sesion& s, std::string_view origen) {
  // The samples do not depend on the profiles, so they are taken while the table is profiled;
  // the findings are the same as profiling first and sampling column after column.
  std::vector<std::string> columnas = columnas_de(s, origen).value_or(std::vector<std::string>());
  std::optional<Resultado<PerfilTabla>> perfil;
  auto muestras = contar_muestras_a_la_vez(s, origen, columnas, hilos_de_muestra(), [&] {
    perfil.emplace(perfilar_tabla(s, origen));
    return perfil->ok();
  });
  const Resultado<PerfilTabla>& t = *perfil;
  if (!t) return t.fallo();
  std::vector<Hallazgo> r;
  for (size_t i = 0; i < t->columnas.size(); ++i) {
    const PerfilColumna& p = t->columnas[i];
    Resultado<std::optional<Hallazgo>> h = std::optional<Hallazgo>();
    if (i < muestras.size() && columnas[i] == p.nombre && muestras[i]) {
      if (!*muestras[i]) return muestras[i]->fallo();
      h = juzgar_columna(p, **muestras[i]);
    } else {
      h = detectar_columna(s, t->id, p);
      if (!h) return h.fallo();
    }
    if (*h) r.push_back(std::move(**h));
  }
  return r;
}

}  // namespace hk
