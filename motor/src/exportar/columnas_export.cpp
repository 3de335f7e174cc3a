/*
 * Checks the chosen fields against the source, builds the SELECT list from them, and runs that
 * list over a few rows for the preview. Removed fields are skipped before the other checks, so a
 * missing column or a clashing name among them does no harm. The preview uses the same builder as
 * the export, so both refuse the same lists and mask with the same expressions.
 */
#include "exportar/columnas_export.h"

#include <algorithm>
#include <set>

#include "base/sql_texto.h"
#include "base/unicode.h"
#include "leer/vista_previa.h"

namespace hk {

Resultado<ConsultaExport> seleccion_exportar(const Sesion& s, std::string_view origen,
                                             const std::vector<ColumnaExport>& columnas) {
  bool alguna =
      std::any_of(columnas.begin(), columnas.end(), [](const ColumnaExport& c) { return c.accion != Accion::remove; });
  if (!alguna) return fallo("Choose at least one field to export.");
  auto vista = vista_previa(s, origen, 0);
  if (!vista) return vista.fallo();
  const std::vector<std::string>& existentes = vista->columnas;

  // Read once, so that the expressions of one list agree on the year even if it changes meanwhile.
  int anio = anio_actual_utc();
  ConsultaExport r;
  std::set<std::string> usados;
  for (const auto& c : columnas) {
    if (c.accion == Accion::remove) continue;
    if (std::find(existentes.begin(), existentes.end(), c.origen) == existentes.end())
      return fallo("The field “" + c.origen + "” is not in the data anymore. Refresh and retry.");
    std::string nombre(recortar_blancos(c.nombre));
    if (nombre.empty()) return fallo("The field “" + c.origen + "” needs a name.");
    // Names are compared trimmed and lower-cased: "Edad" and " edad " clash, and the second one
    // ends the export with this message.
    if (!usados.insert(minusculas(nombre)).second)
      return fallo("Two fields are named “" + nombre + "”. Give each one a different name.");
    std::optional<std::string> expr = expresion_accion(c.accion, comillas(c.origen), anio);
    if (!r.texto.empty()) r.texto += ", ";
    r.texto += *expr;
    r.texto += " AS ";
    r.texto += comillas(nombre);
    // One salted field is enough to mark the whole list. The flag must travel with the text,
    // because the salt is bound only when it is set.
    r.usa_sal = r.usa_sal || usa_sal(c.accion);
  }
  return r;
}

Resultado<VistaPrevia> previa_mascara(const Sesion& s, std::string_view origen,
                                      const std::vector<ColumnaExport>& columnas) {
  auto sel = seleccion_exportar(s, origen, columnas);
  if (!sel) return sel.fallo();
  auto total = contar_filas(s, origen);
  if (!total) return total.fallo();
  ConsultaExport consulta{"SELECT " + sel->texto + " FROM " + comillas(origen) + " LIMIT 3", sel->usa_sal};
  auto f = abrir_consulta(s, consulta);
  if (!f) return f.fallo();
  Cursor& c = f->cursor;
  VistaPrevia v;
  v.total = *total;
  v.columnas = engine_column_names(c);
  for (;;) {
    auto hay = engine_rows_next(c);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    std::vector<std::optional<std::string>> fila;
    fila.reserve(c.columnas());
    for (uint64_t i = 0; i < c.columnas(); ++i) fila.push_back(texto_de_celda(c, i));
    v.filas.push_back(std::move(fila));
  }
  return v;
}

}  // namespace hk
