// How a workbook cell becomes the text stored in an all-text table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "leer/libro.h"

namespace hk {

// The number rule: a whole number below 1e15 in decimal, otherwise the shortest text that reads
// back as the same double, without an exponent. Appends to `destino`.
void escribir_numero(double v, std::string& destino);

// The cell's text into `destino` (replacing what it held); false when the cell gives NULL.
bool escribir_celda(const Celda& celda, std::string& destino);

// The cell's text, or absent (NULL).
std::optional<std::string> celda_a_texto(const Celda& celda);

// One row of cells as one optional text per cell.
std::vector<std::optional<std::string>> celdas_a_texto(const FilaCeldas& fila);

}  // namespace hk
