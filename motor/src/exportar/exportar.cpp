/*
 * Checks that the source exists and can be counted, builds the column list, and picks the writer
 * from the file name's extension. The result is the source's row count, taken before writing
 * starts. Without a column list, the columns go out as they are, through "*".
 */
#include "exportar/exportar.h"

#include <filesystem>

#include "base/unicode.h"
#include "exportar/escritor_csv.h"
#include "exportar/exportar_xlsx.h"

namespace hk {

std::optional<std::string> extension_export(const std::string& ruta) {
  std::string nombre = std::filesystem::path(ruta).filename().native();
  if (nombre.empty() || nombre == "..") return std::nullopt;
  size_t punto = nombre.rfind('.');
  // A dot in first place does not start an extension: ".csv" gives none, "a.CSV" gives "csv", and
  // "a." gives the empty text, which the export refuses.
  if (punto == std::string::npos || punto == 0) return std::nullopt;
  return minusculas(utf8_reparar(nombre.substr(punto + 1)));
}

Resultado<uint64_t> exportar_origen(const Sesion& s, const PeticionExport& p, const OpcionesCsv& csv) {
  if (!s.de_trabajo.etiqueta(p.origen) && !s.buscar(p.origen)) return fallo("No open file with id " + p.origen + ".");
  auto total = contar_filas(s, p.origen);
  if (!total) return fallo("There is no result yet: join the files first.");

  ConsultaExport lista{"*", false};
  if (p.columnas) {
    auto sel = seleccion_exportar(s, p.origen, *p.columnas);
    if (!sel) return sel.fallo();
    lista = std::move(*sel);
  }
  const FuenteExport fuente{std::move(lista), p.origen};

  auto ext = extension_export(p.ruta);
  if (ext == "xlsx") {
    // Checked before the writer is called, so a result that is too large leaves the target
    // untouched.
    if (*total > kFilasMaxExcel)
      return fallo("The result has " + std::to_string(*total) + " rows and Excel allows only " +
                   std::to_string(kFilasMaxExcel) + ". Save it as CSV.");
    HK_PROBAR(exportar_xlsx(s, fuente.interna(), p.ruta));
  } else if (ext == "csv" || ext == "txt" || ext == "tsv") {
    HK_PROBAR(escribir_csv(s, fuente, p.ruta, csv));
  } else {
    return fallo("Choose a file name ending in .csv or .xlsx.");
  }
  return *total;
}

}  // namespace hk
