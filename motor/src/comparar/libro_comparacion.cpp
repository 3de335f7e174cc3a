#include "comparar/libro_comparacion.h"

#include "exportar/exportar.h"
#include "exportar/exportar_xlsx.h"
#include "leer/unicode.h"

namespace hk {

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
  auto libro = LibroXlsx::crear(ruta);
  if (!libro) return libro.fallo();
  HK_PROBAR(libro->hoja_pares("Summary", resumen, 34, 60));
  for (const auto& [tabla, hoja] : kHojas) HK_PROBAR(libro->hoja_tabla(hoja, s, tabla));
  return libro->guardar();
}

}  // namespace hk
