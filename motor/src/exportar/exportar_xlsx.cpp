/*
 * Copies a query's result into one worksheet as text. The save routine creates the workbook and
 * passes it to a callback, which adds the sheet, runs the query and walks the cursor row by row,
 * so the rows are not gathered here first. A failure from any step ends the callback and with it
 * the save.
 */
#include "exportar/exportar_xlsx.h"

#include <xlsxwriter.h>

#include "base/motor_sql.h"

namespace hk {

Resultado<void> escribir_hoja(LibroXlsx& libro, const Sesion& s, const std::string& nombre,
                              const ConsultaExport& consulta) {
  auto hoja_ = libro.agregar_hoja(nombre);
  if (!hoja_) return hoja_.fallo();
  lxw_worksheet* hoja = *hoja_;
  auto negrita_ = libro.negrita();
  if (!negrita_) return negrita_.fallo();
  lxw_format* negrita = *negrita_;

  auto filas = abrir_consulta(s, {"SELECT * FROM " + consulta.texto, consulta.usa_sal});
  if (!filas) return filas.fallo();
  Cursor& c = filas->cursor;
  const uint64_t n = c.columnas();
  // Checked before the casts to lxw_col_t, a 16-bit type in which a larger column number would
  // wrap.
  if (n > LXW_COL_MAX) return fallo_lxw(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);

  auto nombres = engine_column_names(c);
  for (uint64_t j = 0; j < n; ++j) {
    HK_PROBAR(libro.texto(hoja, 0, static_cast<lxw_col_t>(j), nombres[j], negrita));
  }

  std::string reserva;
  lxw_row_t fila = 0;
  for (;;) {
    auto hay = engine_rows_next(c);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    // Row 0 is the header, so the last data row has index 1,048,575; one more fails the export
    // instead of being dropped.
    if (fila == LXW_ROW_MAX - 1) return fallo_lxw(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    ++fila;
    for (uint64_t j = 0; j < n; ++j) {
      if (c.es_nulo(j)) continue;
      std::string_view v = texto_de_celda_export(c, j, reserva);
      HK_PROBAR(libro.texto(hoja, fila, static_cast<lxw_col_t>(j), v));
    }
  }
  return exito();
}

Resultado<void> exportar_xlsx(const Sesion& s, const ConsultaExport& interna, const std::string& ruta) {
  return guardar_libro_xlsx(ruta, [&](LibroXlsx& libro) { return escribir_hoja(libro, s, kHojaExport, interna); });
}

}  // namespace hk
