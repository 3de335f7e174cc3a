// Saving a workbook made by the spreadsheet writer without ever leaving a broken file: the
// writer's temporary files live in a private folder, every one of its write errors is looked
// for, and the saved package is read back and checked before it replaces the target. Every
// workbook the program writes goes through guardar_libro_xlsx.
#pragma once

#include <xlsxwriter.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"

namespace hk {

// The writer's failure as the user sees it (its message, or the one for Excel's limits).
Fallo fallo_lxw(lxw_error e);

// A workbook being built (rows are written in order and each cell once: the writer keeps
// one row in memory and sends the others to its temporary storage). Cells are written through
// texto and numero only, as the saved sheets are checked against the cells written; sheet
// settings and formats may be set on the writer's objects directly.
class LibroXlsx {
 public:
  LibroXlsx(const LibroXlsx&) = delete;
  LibroXlsx& operator=(const LibroXlsx&) = delete;
  ~LibroXlsx();

  // Adds a worksheet with this name. Failure: the writer's message.
  Resultado<lxw_worksheet*> agregar_hoja(const std::string& nombre);
  // A new cell format. Failure: the writer's message.
  Resultado<lxw_format*> agregar_formato();
  // The workbook's bold format, made at its first use. Failure: the writer's message.
  Resultado<lxw_format*> negrita();
  // Sets the width of a column of a sheet, in characters. Failure: the writer's message.
  Resultado<void> ancho_columna(lxw_worksheet* hoja, lxw_col_t col, double ancho);
  // Writes a text cell, escaped as the format requires (a NUL, a literal "_xHHHH_"), so that
  // it reads back as it was. Failure: the writer's message.
  Resultado<void> texto(lxw_worksheet* hoja, lxw_row_t fila, lxw_col_t col, std::string_view texto,
                        lxw_format* formato = nullptr);
  // Writes a number cell. Failure: the writer's message.
  Resultado<void> numero(lxw_worksheet* hoja, lxw_row_t fila, lxw_col_t col, double valor,
                         lxw_format* formato = nullptr);

 private:
  friend Resultado<void> guardar_libro_xlsx(const std::filesystem::path&,
                                            const std::function<Resultado<void>(LibroXlsx&)>&,
                                            const std::filesystem::path&);
  struct Hoja {
    lxw_worksheet* h;
    uint64_t celdas = 0, filas = 0;
    int64_t ultima_fila = -1;
  };
  LibroXlsx() = default;
  Hoja* buscar(lxw_worksheet* h);
  void contar(Hoja& h, lxw_row_t fila);

  lxw_workbook* wb_ = nullptr;
  lxw_format* negrita_ = nullptr;
  std::string escrito_;  // the escaped text of the cell being written
  std::vector<Hoja> hojas_;
};

// Builds a workbook with `llenar` and saves it at `ruta` (creating or replacing the file).
// The writer's temporary files go into a new folder inside `temporal` (the system's temporary
// folder when empty), removed at the end. Any failure, of `llenar`, of the writer or of any
// write, answers its message; the file at `ruta` then stays as it was and nothing is left
// beside it.
Resultado<void> guardar_libro_xlsx(const std::filesystem::path& ruta,
                                   const std::function<Resultado<void>(LibroXlsx&)>& llenar,
                                   const std::filesystem::path& temporal = {});

}  // namespace hk
