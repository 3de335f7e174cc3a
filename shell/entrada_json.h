// Reading one command's JSON text from outside the program (the command runner's lines, the
// window's messages) within fixed limits, so that hostile input is refused before the JSON
// library parses it recursively.
#pragma once

#include <cstddef>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.h"
#include "json_lector.h"

namespace hk {

// The longest command text accepted, in bytes.
inline constexpr std::size_t kLargoMaximoEntrada = 16u * 1024u * 1024u;
// The deepest nesting of arrays and objects accepted.
inline constexpr std::size_t kProfundidadMaximaEntrada = 128;

// The deepest nesting of arrays and objects in a JSON text, outside its strings; counting stops
// once `tope` is passed (the answer is then tope + 1).
std::size_t profundidad_json(std::string_view texto, std::size_t tope);

// The failure of a text longer than kLargoMaximoEntrada.
Fallo entrada_demasiado_larga();

// Parses one command's JSON text: refuses a text longer than kLargoMaximoEntrada, one nested
// deeper than kProfundidadMaximaEntrada, and one that is not valid JSON.
Resultado<json> leer_json_entrada(std::string_view texto);

// Reads the next line (without its line feed) keeping at most kLargoMaximoEntrada bytes of
// it: a longer line is read to its end and dropped, and answers entrada_demasiado_larga().
// Nothing at the end of the input.
std::optional<Resultado<std::string>> leer_linea_entrada(std::istream& entrada);

}  // namespace hk
