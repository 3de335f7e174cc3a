// Which of the first rows of a sheet's used range holds the column names.
#pragma once

#include <cstddef>
#include <vector>

#include "leer/libro.h"

namespace hk {

// Rows of the range looked at to find the header row.
inline constexpr size_t kVentanaEncabezado = 24;

// A cell that holds something: not empty, and for text, not only white space.
bool celda_no_vacia(const Celda& c);
// A row none of whose cells is non-empty (a row without cells is blank too).
bool fila_en_blanco(const FilaCeldas& fila);

// The header row's index among the first rows of the range (at most kVentanaEncabezado of
// them; a blank row may be given as a row without cells): a row of at least two texts that
// the rows below it fill in, or else the first row.
size_t fila_de_encabezado(const std::vector<FilaCeldas>& ventana);

}  // namespace hk
