// The Excel export of a table: one sheet, a bold header row and every value as text.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "exportar/consulta_export.h"
#include "leer/sesion.h"
#include "resultado.h"

namespace hk {

inline constexpr const char* kHojaExport = "Quillmesh";

// Writes the rows of "SELECT * FROM {interna}" into a new workbook at `ruta`. The workbook is
// assembled beside the target and moved over it once saved; on failure nothing at `ruta`
// changes. Failure: the writer's or the database's message.
Resultado<void> exportar_xlsx(const Sesion& s, const ConsultaExport& interna, const std::string& ruta);

// A workbook of several sheets, written like the export: assembled beside `ruta` and moved
// over it by `guardar`; dropped unsaved, it leaves nothing behind and the file at `ruta` as it
// was. Every value is a text cell; NULL writes no cell. Failure: the writer's or the database's
// message.
class LibroXlsx {
 public:
  static Resultado<LibroXlsx> crear(const std::string& ruta);
  LibroXlsx(LibroXlsx&&) noexcept;
  LibroXlsx& operator=(LibroXlsx&&) = delete;
  LibroXlsx(const LibroXlsx&) = delete;
  ~LibroXlsx();

  // A sheet of (label, value) rows from the first row on: labels bold in column A, values in
  // column B; the two columns' widths in characters.
  Resultado<void> hoja_pares(std::string_view nombre, std::span<const std::pair<std::string, std::string>> pares,
                             double ancho_a, double ancho_b);
  // A sheet of the rows of "SELECT * FROM {tabla}" (the table written as an identifier) under a
  // bold header row of its column names.
  Resultado<void> hoja_tabla(std::string_view nombre, const Sesion& s, std::string_view tabla);
  Resultado<void> guardar();

 private:
  struct Estado;
  explicit LibroXlsx(std::unique_ptr<Estado> e);
  std::unique_ptr<Estado> e_;
};

}  // namespace hk
