// The rows of a streamed XML sheet (.xlsx, .ods) handed to the receivers: the sheet's used
// rectangle as the measuring pass finds it, and the delivery of each row with the run of blank
// rows before it given as a count.
#pragma once

#include <cstdint>

#include "leer/libro.h"
#include "leer/libro/filas_hoja.h"

namespace hk {

class EntregaFilas {
 public:
  void preparar(const ExtensionHoja& ext, const VisitaFila* visita, const VisitaBlancas* blancas) {
    ext_ = ext;
    visita_ = visita;
    blancas_ = blancas;
    fila_.assign(ext.col1 - ext.col0 + 1, Celda{});
    proxima_ = ext.fila0;
  }
  const ExtensionHoja& extension() const { return ext_; }
  // The row being filled, one cell per column of the rectangle.
  FilaCeldas& fila() { return fila_; }

  // Hands on the blank rows before row `desde`, then the row being filled `veces` times (a
  // repeated row), and empties it. False when a receiver asks to stop; a receiver's failure
  // is answered unchanged.
  Resultado<bool> entregar(uint64_t desde, uint64_t veces = 1) {
    if (desde > proxima_) {
      auto r = (*blancas_)(desde - proxima_);
      if (!r || !*r) return r;
    }
    for (uint64_t k = 0; k < veces; ++k) {
      auto r = (*visita_)(fila_);
      if (!r || !*r) return r;
    }
    for (auto& c : fila_) c.tipo = Celda::Tipo::vacia;
    proxima_ = desde + veces;
    return true;
  }

 private:
  ExtensionHoja ext_;
  const VisitaFila* visita_ = nullptr;
  const VisitaBlancas* blancas_ = nullptr;
  FilaCeldas fila_;
  uint64_t proxima_ = 0;
};

}  // namespace hk
