// A strict, fast reader of the XML of large sheet parts. It understands the plain XML that
// spreadsheet programs write (elements, attributes, text, the five named references and
// character references, CDATA, comments, processing instructions) and refuses anything else
// (a DOCTYPE, an unknown entity, malformed markup, bytes that are not UTF-8) instead of
// guessing. It feeds the same handlers as ArchivoZip::leer_xml, with the same guards.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "base/resultado.h"
#include "leer/libro/zip_xml.h"

namespace hk {

// Gives up to `n` bytes of the part into `destino`; 0 at its end.
using FuenteBytes = std::function<Resultado<size_t>(char* destino, size_t n)>;

// Reads the part named `nombre` from `fuente` through `manejador`. Failure texts name the part.
Resultado<void> analizar_marcas(const FuenteBytes& fuente, ManejadorXml& manejador, std::string_view nombre);

// The same on an entry of a package; `limite` caps its inflated bytes.
Resultado<void> leer_marcas(const ArchivoZip& zip, uint64_t entrada, ManejadorXml& manejador, uint64_t limite);

}  // namespace hk
