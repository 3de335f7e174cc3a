#include "comparar/libro_comparacion.h"

#include "base/sql_texto.h"
#include "base/unicode.h"
#include "exportar/exportar.h"
#include "exportar/exportar_xlsx.h"
#include "exportar/libro_xlsx.h"

namespace hk {

namespace {

// The "Summary" sheet: the labels bold in column A, their values in column B.
Resultado<void> escribir_resumen(LibroXlsx& libro, const std::vector<std::pair<std::string, std::string>>& resumen) {
  auto hoja = libro.agregar_hoja("Summary");
  if (!hoja) return hoja.fallo();
  auto negrita = libro.negrita();
  if (!negrita) return negrita.fallo();
  if (resumen.size() > LXW_ROW_MAX) return fallo_lxw(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  for (size_t i = 0; i < resumen.size(); ++i) {
    auto fila = static_cast<lxw_row_t>(i);
    HK_PROBAR(libro.texto(*hoja, fila, 0, resumen[i].first.c_str(), *negrita));
    HK_PROBAR(libro.texto(*hoja, fila, 1, resumen[i].second.c_str()));
  }
  HK_PROBAR(libro.ancho_columna(*hoja, 0, 34));
  return libro.ancho_columna(*hoja, 1, 60);
}

}  // namespace

Resultado<void> guardar_comparacion(const Sesion& s, const std::string& ruta,
                                    const std::vector<std::pair<std::string, std::string>>& resumen) {
  if (!minusculas(ruta).ends_with(".xlsx")) return fallo("A comparison is saved as an Excel workbook (.xlsx).");
  static constexpr std::pair<const char*, const char*> kHojas[] = {
      {"cmp_cambios", "Changed"}, {"cmp_nuevas", "Added"}, {"cmp_borradas", "Removed"}};
  // The tables are counted before any file is touched, so a missing comparison or a sheet too
  // long is answered as it is, whatever the state of the target's folder.
  for (const auto& [tabla, hoja] : kHojas) {
    auto filas = contar_filas(s, tabla);
    if (!filas) return filas.fallo();
    if (*filas > kFilasMaxExcel)
      return fallo("\xE2\x80\x9C" + std::string(hoja) + "\xE2\x80\x9D has " + std::to_string(*filas) +
                   " rows and Excel allows only " + std::to_string(kFilasMaxExcel) + ".");
  }
  return guardar_libro_xlsx(ruta, [&](LibroXlsx& libro) -> Resultado<void> {
    HK_PROBAR(escribir_resumen(libro, resumen));
    for (const auto& [tabla, hoja] : kHojas) HK_PROBAR(escribir_hoja(libro, s, hoja, {comillas(tabla), false}));
    return exito();
  });
}

}  // namespace hk
