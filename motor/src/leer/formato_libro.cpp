/*
 * Chooses the workbook format from the path alone, without opening the file: the text after the
 * last dot is lower-cased and matched against a fixed list, and anything unlisted gives nothing.
 */
#include "leer/formato_libro.h"

#include "base/unicode.h"

namespace hk {

std::string extension_minuscula(const std::string& ruta) {
  auto barra = ruta.find_last_of('/');
  // The directories are cut off first, so a dot in one does not count: "a.xls/b" has no extension.
  std::string_view nombre = std::string_view(ruta).substr(barra == std::string::npos ? 0 : barra + 1);
  auto punto = nombre.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return {};
  return minusculas(utf8_reparar(nombre.substr(punto + 1)));
}

std::optional<FormatoLibro> formato_por_extension(const std::string& ruta) {
  const std::string ext = extension_minuscula(ruta);
  if (ext == "xls" || ext == "xla") return FormatoLibro::xls;
  if (ext == "xlsx" || ext == "xlsm" || ext == "xlam") return FormatoLibro::xlsx;
  if (ext == "xlsb") return FormatoLibro::xlsb;
  if (ext == "ods") return FormatoLibro::ods;
  return std::nullopt;
}

}  // namespace hk
