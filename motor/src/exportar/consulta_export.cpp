#include "exportar/consulta_export.h"

#include "phi/accion.h"

namespace hk {

Resultado<FilasExport> abrir_consulta(const Sesion& s, const ConsultaExport& consulta) {
  FilasExport f;
  auto st = engine_prepare(s.conexion(), consulta.texto);
  if (!st) return st.fallo();
  f.sentencia = std::move(*st);
  Resultado<Cursor> c = fallo("");
  if (consulta.usa_sal) {
    HK_PROBAR(engine_bind_text(f.sentencia, kParametroSal, s.sal));
    c = engine_statement_execute(f.sentencia);
  } else {
    c = engine_query(f.sentencia);
  }
  if (!c) return c.fallo();
  f.cursor = std::move(*c);
  return f;
}

}  // namespace hk
