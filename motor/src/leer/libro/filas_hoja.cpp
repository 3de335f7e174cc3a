#include "leer/libro/filas_hoja.h"

#include <algorithm>
#include <tuple>

namespace hk {

void LimitesCeldas::anotar(uint32_t fila, uint32_t col) {
  fila_min = std::min(fila_min, fila);
  fila_max = std::max(fila_max, fila);
  col_min = std::min(col_min, col);
  col_max = std::max(col_max, col);
}

Resultado<bool> LimitesCeldas::medir(uint32_t fila, uint32_t col) {
  if (fila < ultima_fila_) return fallo("The rows of the sheet are out of order.");
  ultima_fila_ = fila;
  anotar(fila, col);
  return true;
}

Fallo fallo_sin_hoja(size_t hoja) {
  return fallo("The workbook has no sheet number " + std::to_string(hoja + 1) + ".");
}

RangoHoja LimitesCeldas::rango() const {
  if (vacio()) return {};
  return {static_cast<uint64_t>(fila_max) - fila_min + 1,
          static_cast<uint64_t>(col_max) - col_min + 1};
}

ArmadorFilas::ArmadorFilas(const LimitesCeldas& limites, const VisitaFila& visita)
    : lim_(limites), visita_(visita), actual_(limites.fila_min) {
  if (!lim_.vacio()) fila_.resize(lim_.rango().columnas);
}

Resultado<bool> ArmadorFilas::entregar() {
  auto r = visita_(fila_);
  if (!r.ok()) return r.fallo();
  for (uint32_t i : ocupadas_) fila_[i] = Celda{};
  ocupadas_.clear();
  ultima_ = nullptr;
  ++actual_;
  if (!*r) detenido_ = true;
  return !detenido_;
}

Resultado<bool> ArmadorFilas::poner(uint32_t fila, uint32_t col, Celda&& celda) {
  if (detenido_) return false;
  if (lim_.vacio() || fila > lim_.fila_max || col < lim_.col_min || col > lim_.col_max)
    return true;
  if (fila < actual_) {
    // Cells of a row that was already handed over (or above the range) cannot be placed.
    if (fila < lim_.fila_min) return true;
    return fallo("The rows of the sheet are out of order.");
  }
  while (actual_ < fila) {
    auto r = entregar();
    if (!r.ok()) return r.fallo();
    if (!*r) return false;
  }
  uint32_t i = col - lim_.col_min;
  if (fila_[i].tipo == Celda::Tipo::vacia) ocupadas_.push_back(i);
  fila_[i] = std::move(celda);
  ultima_ = &fila_[i];
  return true;
}

Celda* ArmadorFilas::ultima() { return ultima_; }

Fallo fallo_desorden_grande() {
  return fallo("The rows of the sheet are out of order, and it holds too many cells (more than 16,777,216) to put "
               "them in order.");
}

Resultado<void> poner_en_orden(std::vector<CeldaSuelta>& celdas, ArmadorFilas& armador) {
  std::stable_sort(celdas.begin(), celdas.end(), [](const CeldaSuelta& x, const CeldaSuelta& y) {
    return std::tie(x.fila, x.col) < std::tie(y.fila, y.col);
  });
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
  if (lim_.vacio()) return exito();
  while (!detenido_ && actual_ <= lim_.fila_max) {
    auto r = entregar();
    if (!r.ok()) return r.fallo();
  }
  return exito();
}

}  // namespace hk
