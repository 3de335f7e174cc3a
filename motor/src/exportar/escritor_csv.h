// The CSV writer of exports: separator, header and byte-order mark from the user's options,
// the formula guard, and quoting.
#pragma once

#include <string>

#include "base/resultado.h"
#include "base/sesion.h"
#include "exportar/campo_csv.h"
#include "exportar/consulta_export.h"
#include "exportar/escritor_csv_tramos.h"
#include "exportar/opciones_csv.h"

namespace hk {

// Writes the rows of the export's query to `ruta`, in the order one scan gives them. A large
// table is read in rowid ranges on several threads (see `RepartoCsv`). The old file at `ruta`
// is replaced only once the new one is complete; a failure leaves it as it was.
Resultado<void> escribir_csv(const Sesion& s, const FuenteExport& fuente, const std::string& ruta,
                             const OpcionesCsv& opciones, const RepartoCsv& reparto = {});

}  // namespace hk
