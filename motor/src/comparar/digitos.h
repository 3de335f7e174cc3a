// Small readers of ASCII digit runs shared by the number and date grammars of value equivalence.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hk {

// A run of digits read from the start of a text; `valor` is 0 for a run of more than 18.
struct Digitos {
  int64_t valor = 0;
  size_t largo = 0;
  std::string_view resto;
};

// The longest run of ASCII digits at the start of `texto`, when it has from `min` to `max`
// digits; none otherwise.
std::optional<Digitos> leer_digitos(std::string_view texto, size_t min, size_t max);

// Whether a text of digits and commas is a correctly grouped thousands number: at least one
// comma, 1 to 3 digits not starting with 0 before the first one, exactly 3 after each.
bool miles_validos(std::string_view texto);

// The text without its trailing "0" characters.
std::string_view quitar_ceros_finales(std::string_view texto);

// Whether every character is an ASCII digit (true for an empty text).
bool solo_digitos(std::string_view texto);

}  // namespace hk
