#include "exportar/columnas_export.h"

#include <algorithm>
#include <set>

#include "base/sql_texto.h"
#include "base/unicode.h"
#include "leer/vista_previa.h"

namespace hk {

namespace {

// Which columns hold no value left to the SQL form: their expressions need none.
Resultado<std::vector<Respaldo>> respaldos_segun_datos(const Sesion& s, std::string_view origen,
                                                       const std::vector<ColumnaExport>& columnas, int anio) {
  std::vector<Respaldo> r(columnas.size(), Respaldo::sql);
  std::vector<std::pair<size_t, std::string>> dudosas;
  for (size_t i = 0; i < columnas.size(); ++i) {
    if (columnas[i].accion == Accion::remove) continue;
    if (auto cond = condicion_incierta(columnas[i].accion, comillas(columnas[i].origen), anio))
      dudosas.emplace_back(i, std::move(*cond));
  }
  // One bit a column, 62 columns a scan.
  constexpr size_t kPorConsulta = 62;
  for (size_t desde = 0; desde < dudosas.size(); desde += kPorConsulta) {
    std::string suma;
    size_t hasta = std::min(dudosas.size(), desde + kPorConsulta);
    for (size_t j = desde; j < hasta; ++j) {
      if (!suma.empty()) suma += " + ";
      suma += "coalesce(bool_or(" + dudosas[j].second + "), false)::BIGINT * " +
              std::to_string(int64_t{1} << (j - desde));
    }
    auto bits = engine_query_row_i64(s.conexion(), "SELECT " + suma + " FROM " + comillas(origen));
    if (!bits) return bits.fallo();
    for (size_t j = desde; j < hasta; ++j)
      if (!((*bits >> (j - desde)) & 1)) r[dudosas[j].first] = Respaldo::fallo;
  }
  return r;
}

}  // namespace

Resultado<ConsultaExport> seleccion_exportar(const Sesion& s, std::string_view origen,
                                             const std::vector<ColumnaExport>& columnas, bool segun_datos) {
  bool alguna = std::any_of(columnas.begin(), columnas.end(),
                            [](const ColumnaExport& c) { return c.accion != Accion::remove; });
  if (!alguna) return fallo("Choose at least one field to export.");
  auto vista = vista_previa(s, origen, 0);
  if (!vista) return vista.fallo();
  const std::vector<std::string>& existentes = vista->columnas;

  std::vector<std::string> nombres(columnas.size());
  std::set<std::string> usados;
  for (size_t i = 0; i < columnas.size(); ++i) {
    const ColumnaExport& c = columnas[i];
    if (c.accion == Accion::remove) continue;
    if (std::find(existentes.begin(), existentes.end(), c.origen) == existentes.end())
      return fallo("The field “" + c.origen + "” is not in the data anymore. Refresh and retry.");
    nombres[i] = recortar_blancos(c.nombre);
    if (nombres[i].empty()) return fallo("The field “" + c.origen + "” needs a name.");
    if (!usados.insert(minusculas(nombres[i])).second)
      return fallo("Two fields are named “" + nombres[i] + "”. Give each one a different name.");
  }

  int anio = anio_actual_utc();
  std::vector<Respaldo> respaldos(columnas.size(), Respaldo::sql);
  if (segun_datos) {
    auto r = respaldos_segun_datos(s, origen, columnas, anio);
    if (!r) return r.fallo();
    respaldos = std::move(*r);
  }
  ConsultaExport r;
  for (size_t i = 0; i < columnas.size(); ++i) {
    const ColumnaExport& c = columnas[i];
    if (c.accion == Accion::remove) continue;
    std::optional<std::string> expr = expresion_accion(c.accion, comillas(c.origen), anio, respaldos[i]);
    if (!r.texto.empty()) r.texto += ", ";
    r.texto += *expr;
    r.texto += " AS ";
    r.texto += comillas(nombres[i]);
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
