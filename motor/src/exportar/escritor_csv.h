// The CSV writer of exports: separator, header and byte-order mark from the user's options,
// the formula guard, and quoting.
#pragma once

#include <string>
#include <string_view>

#include "exportar/consulta_export.h"
#include "exportar/opciones_csv.h"
#include "leer/sesion.h"
#include "resultado.h"

namespace hk {

// One field ready to be written: the formula guard (when on), then the quotes when the text
// holds the separator, a double quote, LF or CR. The empty text stays the empty field.
std::string campo_csv(char32_t separador, bool proteger_formulas, std::string_view texto);

// The same, appended to `destino`, with the separator already in UTF-8.
void agregar_campo_csv(std::string& destino, std::string_view separador, bool proteger_formulas,
                       std::string_view texto);

// Writes the rows of "SELECT * FROM {interna}" to `ruta`. The old file at `ruta` is replaced
// only once the new one is complete; a failure leaves it as it was.
Resultado<void> escribir_csv(const Sesion& s, const ConsultaExport& interna, const std::string& ruta,
                             const OpcionesCsv& opciones);

}  // namespace hk
