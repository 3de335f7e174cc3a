#include "json_exportar.h"

#include <array>

namespace hk {

Resultado<Accion> leer_accion(const json& v) {
  auto i = leer_enumeracion(v, kNombresAccion);
  if (!i) return i.fallo();
  return static_cast<Accion>(*i);
}

namespace {

// A member reader that stores what `leer` gives into `destino`.
template <class T, class F>
std::function<Resultado<void>(const json&)> guardar_en(T& destino, F leer) {
  return [&destino, leer](const json& x) -> Resultado<void> {
    auto r = leer(x);
    if (!r) return r.fallo();
    destino = std::move(*r);
    return exito();
  };
}

}  // namespace

Resultado<ColumnaExport> leer_columna_export(const json& v) {
  ColumnaExport c;
  const std::array<Miembro, 3> miembros{{
      {"origen", true, guardar_en(c.origen, leer_texto)},
      {"nombre", true, guardar_en(c.nombre, leer_texto)},
      {"accion", false, guardar_en(c.accion, leer_accion)},
  }};
  HK_PROBAR(leer_registro(v, "struct ColumnaExport", miembros));
  return c;
}

Resultado<std::vector<ColumnaExport>> leer_columnas_export(const json& v) {
  return leer_lista<ColumnaExport>(v, leer_columna_export);
}

}  // namespace hk
