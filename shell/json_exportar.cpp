#include "json_exportar.h"

#include <array>

namespace hk {

Resultado<Accion> leer_accion(const json& v) {
  auto i = leer_enumeracion(v, kNombresAccion);
  if (!i) return i.fallo();
  return static_cast<Accion>(*i);
}

Resultado<ColumnaExport> leer_columna_export(const json& v) {
  ColumnaExport c;
  const std::array<Miembro, 3> miembros{{
      {"origen", true,
       [&](const json& x) -> Resultado<void> {
         auto t = leer_texto(x);
         if (!t) return t.fallo();
         c.origen = std::move(*t);
         return exito();
       }},
      {"nombre", true,
       [&](const json& x) -> Resultado<void> {
         auto t = leer_texto(x);
         if (!t) return t.fallo();
         c.nombre = std::move(*t);
         return exito();
       }},
      {"accion", false,
       [&](const json& x) -> Resultado<void> {
         auto a = leer_accion(x);
         if (!a) return a.fallo();
         c.accion = *a;
         return exito();
       }},
  }};
  HK_PROBAR(leer_registro(v, "struct ColumnaExport", miembros));
  return c;
}

Resultado<std::vector<ColumnaExport>> leer_columnas_export(const json& v) {
  return leer_lista<ColumnaExport>(v, leer_columna_export);
}

}  // namespace hk
