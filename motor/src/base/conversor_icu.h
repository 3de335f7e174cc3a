// Code pages decoded through ICU: opening a converter by its name and decoding bytes to UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "base/guardas.h"

namespace hk {

// The converter of the code page ICU knows by `nombre`; empty when ICU does not know it.
ConversorIcu abrir_conversor_icu(const std::string& nombre);
// Appends `bytes` decoded by `c` as UTF-8 (a byte the page leaves unassigned becomes the
// converter's substitute). False, with nothing appended, when the converter fails.
bool decodificar_icu(UConverter* c, std::string_view bytes, std::string& destino);

}  // namespace hk
