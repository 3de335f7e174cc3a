/*
 * Picks the reader function that matches the given workbook format and passes the path on, handing
 * its result back unchanged.
 */
#include "leer/libro.h"

namespace hk {

Resultado<std::unique_ptr<LectorLibro>> abrir_libro(const std::string& ruta, FormatoLibro formato) {
  switch (formato) {
    case FormatoLibro::xlsx: return abrir_xlsx(ruta);
    case FormatoLibro::xlsb: return abrir_xlsb(ruta);
    case FormatoLibro::xls: return abrir_xls(ruta);
    case FormatoLibro::ods: return abrir_ods(ruta);
  }
  // Reached when formato holds none of the four values above, so the caller gets an error result
  // instead of a null reader.
  return fallo("Cannot detect file format");
}

}  // namespace hk
