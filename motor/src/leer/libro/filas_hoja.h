// The used range of a sheet read from cell records, and the streaming of its rows: cells arrive
// in row order, and each row is handed over whole (blank rows too) without holding the sheet.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "leer/libro.h"

namespace hk {

// Largest sheet the readers accept: the rows and columns of an Excel 2007 and later sheet.
inline constexpr uint32_t kFilasMaximas = 1048576;
inline constexpr uint32_t kColumnasMaximas = 16384;

// The used range of a sheet, as every reader measures it: the rectangle of the cells that hold
// a value, rows and columns from 1.
struct ExtensionHoja {
  uint64_t fila0 = 0, fila1 = 0, col0 = 0, col1 = 0;  // 0: no cell with a value
  bool desordenada = false;  // rows come out of order: the reading keeps them all, then hands them on
  bool vacia() const { return fila0 == 0; }
  // Widens the rectangle to hold the cell at this row and column (from 1).
  void anotar(uint64_t fila, uint64_t col) {
    if (fila0 == 0 || fila < fila0) fila0 = fila;
    if (fila > fila1) fila1 = fila;
    if (col0 == 0 || col < col0) col0 = col;
    if (col > col1) col1 = col;
  }
  RangoHoja rango() const { return vacia() ? RangoHoja{} : RangoHoja{fila1 - fila0 + 1, col1 - col0 + 1}; }
};

// Failure of a sheet index past the workbook's sheets.
Fallo fallo_sin_hoja(size_t hoja);

// Builds the rows of a used range from cells given in row order and hands each to the visit.
// Cells come with their row and column from 0, as the binary formats number them.
class ArmadorFilas {
 public:
  ArmadorFilas(const ExtensionHoja& extension, const VisitaFila& visita);

  // Places a cell of the row `fila`, handing over every row above it first. A cell outside the
  // range is dropped. Answers false once the visit has asked to stop.
  Resultado<bool> poner(uint32_t fila, uint32_t col, Celda&& celda);
  // The cell placed last, while its row is still being built (nullptr otherwise).
  Celda* ultima();
  // Hands over the row being built and the blank rows down to the end of the range.
  Resultado<void> terminar();

 private:
  Resultado<bool> entregar();

  ExtensionHoja ext_;
  const VisitaFila& visita_;
  FilaCeldas fila_;
  std::vector<uint32_t> ocupadas_;
  uint64_t actual_;  // the row being built, from 1
  bool detenido_ = false;
  Celda* ultima_ = nullptr;
};

// The most cells kept to put a sheet whose rows are out of order in order (a sheet in order is
// never held whole).
inline constexpr uint64_t kCeldasDesordenadasMaximas = 1ull << 24;
// The failure of a sheet out of order with more cells than that.
Fallo fallo_desorden_grande();

// A cell of a sheet whose cells do not come in row order, kept until the sheet has been read.
struct CeldaSuelta {
  uint32_t fila, col;
  Celda celda;
};

// Places kept cells in row order and hands the rows over (without terminar()). The same cell
// given twice is ambiguous and fails.
Resultado<void> poner_en_orden(std::vector<CeldaSuelta>& celdas, ArmadorFilas& armador);

// Hands every row of a sheet read from cell records to the visit. `leer(poner, ultima)` reads
// the sheet's cells in the order of the file and gives each to poner(fila, col, celda);
// ultima() is the cell given last (nullptr when there is none to complete). A sheet whose rows
// are out of order is kept whole, then placed in row order.
template <class Leer>
Resultado<void> recorrer_celdas(const ExtensionHoja& extension, bool desordenada, const VisitaFila& visita,
                                Leer&& leer) {
  ArmadorFilas armador(extension, visita);
  if (desordenada) {
    std::vector<CeldaSuelta> celdas;
    auto poner = [&celdas](uint32_t fila, uint32_t col, Celda&& c) -> Resultado<bool> {
      if (celdas.size() >= kCeldasDesordenadasMaximas) return fallo_desorden_grande();
      celdas.push_back({fila, col, std::move(c)});
      return true;
    };
    auto ultima = [&celdas]() -> Celda* { return celdas.empty() ? nullptr : &celdas.back().celda; };
    HK_PROBAR(leer(poner, ultima));
    HK_PROBAR(poner_en_orden(celdas, armador));
    return armador.terminar();
  }
  auto poner = [&armador](uint32_t fila, uint32_t col, Celda&& c) { return armador.poner(fila, col, std::move(c)); };
  auto ultima = [&armador]() -> Celda* { return armador.ultima(); };
  HK_PROBAR(leer(poner, ultima));
  return armador.terminar();
}

}  // namespace hk
