// How a workbook cell becomes the text stored in an all-text table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "leer/libro.h"

namespace hk {

// The cell's text into `destino` (replacing what it held); false when the cell gives NULL.
bool escribir_celda(const Celda& celda, std::string& destino);

// The cell's text, or absent (NULL).
std::optional<std::string> celda_a_texto(const Celda& celda);

// One row of cells as one optional text per cell.
std::vector<std::optional<std::string>> celdas_a_texto(const FilaCeldas& fila);

}  // namespace hk
