// The row-by-row walk for readers that hand runs of blank rows over as counts.
#pragma once

#include "leer/libro.h"

namespace hk {

// Walks the sheet through recorrer_filas, turning each run of blank rows into that many rows
// of empty cells of the range's width.
Resultado<void> recorrer_con_blancas(LectorLibro& libro, size_t hoja, const VisitaFila& visita);

}  // namespace hk
