/*
 * Guesses which of the first rows of a sheet names the columns, so that titles or notes above the
 * table are passed over. It takes the first row with at least two filled cells, then requires it
 * to hold only text and the rows below to be filled well enough. Any doubt falls back to the first
 * row.
 */
#include "leer/fila_encabezado.h"

#include <algorithm>

#include "base/unicode.h"

namespace hk {

namespace {

// Rows among which the header row is looked for.
constexpr size_t kCandidatas = 20;
// Non-blank rows below the header row that must be filled in.
constexpr size_t kSeguidoras = 3;

size_t no_vacias(const FilaCeldas& fila) {
  return static_cast<size_t>(std::count_if(fila.begin(), fila.end(), celda_no_vacia));
}

}  // namespace

bool celda_no_vacia(const Celda& c) {
  if (c.tipo == Celda::Tipo::vacia) return false;
  if (c.tipo == Celda::Tipo::texto) return !recortar_blancos(c.texto).empty();
  return true;
}

bool fila_en_blanco(const FilaCeldas& fila) { return std::none_of(fila.begin(), fila.end(), celda_no_vacia); }

size_t fila_de_encabezado(const std::vector<FilaCeldas>& ventana) {
  const size_t filas = std::min(ventana.size(), kVentanaEncabezado);
  size_t k = 0;
  bool hallada = false;
  for (size_t i = 0; i < std::min(filas, kCandidatas); ++i) {
    if (no_vacias(ventana[i]) >= 2) {
      k = i;
      hallada = true;
      break;
    }
  }
  if (!hallada || k == 0) return 0;
  for (const auto& c : ventana[k])
    if (c.tipo != Celda::Tipo::vacia && c.tipo != Celda::Tipo::texto) return 0;
  const size_t n = no_vacias(ventana[k]);
  // Half the header's filled cells, rounded up, but at least two: five names need three filled
  // cells in each row checked.
  const size_t m = std::max<size_t>(2, (n + 1) / 2);
  size_t vistas = 0;
  for (size_t i = k + 1; i < filas && vistas < kSeguidoras; ++i) {
    size_t llenas = no_vacias(ventana[i]);
    // Blank rows are passed over and do not count towards the rows required.
    if (llenas == 0) continue;
    if (llenas < m) return 0;
    ++vistas;
  }
  // Fewer than three rows below are enough if the window ends, but with none there is no evidence
  // for a header.
  return vistas > 0 ? k : 0;
}

}  // namespace hk
