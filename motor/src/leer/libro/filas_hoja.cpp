/*
 * Turns cells that arrive in row order into whole rows for a visit, using one row buffer for the
 * entire sheet. `poner` hands over each row above the new cell's row, and `terminar` must follow
 * the last cell to flush the row in progress and the blank rows below it. Cells in any other order
 * go through `poner_en_orden` first.
 */
#include "leer/libro/filas_hoja.h"

#include <algorithm>
#include <tuple>

namespace hk {

Fallo fallo_sin_hoja(size_t hoja) {
  return fallo("The workbook has no sheet number " + std::to_string(hoja + 1) + ".");
}

ArmadorFilas::ArmadorFilas(const ExtensionHoja& extension, const VisitaFila& visita)
    : ext_(extension), visita_(visita), actual_(extension.fila0) {
  if (!ext_.vacia()) fila_.resize(ext_.rango().columnas);
}

Resultado<bool> ArmadorFilas::entregar() {
  auto r = visita_(fila_);
  if (!r.ok()) return r.fallo();
  // Clears just the slots that were filled, so a nearly empty row of 16,384 columns costs little
  // to reset.
  for (uint32_t i : ocupadas_) fila_[i] = Celda{};
  ocupadas_.clear();
  ultima_ = nullptr;
  ++actual_;
  if (!*r) detenido_ = true;
  return !detenido_;
}

Resultado<bool> ArmadorFilas::poner(uint32_t fila, uint32_t col, Celda&& celda) {
  if (detenido_) return false;
  // Widened to 64 bits before adding 1, so the largest 32-bit index cannot wrap to 0.
  const uint64_t f = uint64_t{fila} + 1, c = uint64_t{col} + 1;
  if (ext_.vacia() || f > ext_.fila1 || c < ext_.col0 || c > ext_.col1) return true;
  if (f < actual_) {
    // Cells of a row that was already handed over (or above the range) cannot be placed.
    if (f < ext_.fila0) return true;
    return fallo("The rows of the sheet are out of order.");
  }
  // With a range from row 3, a first cell in row 5 hands over rows 3 and 4 blank.
  while (actual_ < f) {
    auto r = entregar();
    if (!r.ok()) return r.fallo();
    if (!*r) return false;
  }
  const auto i = static_cast<uint32_t>(c - ext_.col0);
  if (fila_[i].tipo == Celda::Tipo::vacia) ocupadas_.push_back(i);
  fila_[i] = std::move(celda);
  ultima_ = &fila_[i];
  return true;
}

Celda* ArmadorFilas::ultima() { return ultima_; }

Fallo fallo_desorden_grande() {
  return fallo(
      "The rows of the sheet are out of order, and it holds too many cells (more than 16,777,216) to put "
      "them in order.");
}

Resultado<void> poner_en_orden(std::vector<CeldaSuelta>& celdas, ArmadorFilas& armador) {
  std::stable_sort(celdas.begin(), celdas.end(), [](const CeldaSuelta& x, const CeldaSuelta& y) {
    return std::tie(x.fila, x.col) < std::tie(y.fila, y.col);
  });
  // Sorting has made equal positions neighbours, and this loop ends before any row is handed over,
  // so a duplicate fails before the visit sees anything.
  for (size_t i = 0; i < celdas.size(); ++i) {
    if (i > 0 && celdas[i].fila == celdas[i - 1].fila && celdas[i].col == celdas[i - 1].col)
      return fallo("The sheet holds two values for the same cell.");
  }
  for (auto& c : celdas) {
    auto r = armador.poner(c.fila, c.col, std::move(c.celda));
    if (!r.ok()) return r.fallo();
    if (!*r) break;
  }
  return exito();
}

Resultado<void> ArmadorFilas::terminar() {
  if (ext_.vacia()) return exito();
  while (!detenido_ && actual_ <= ext_.fila1) {
    auto r = entregar();
    if (!r.ok()) return r.fallo();
  }
  return exito();
}

}  // namespace hk
