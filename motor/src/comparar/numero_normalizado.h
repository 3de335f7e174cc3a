// The canonical form of a number written in any of the usual ways: signs, parentheses,
// one currency symbol, thousands commas, a decimal point or comma, a percent sign, an exponent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

// The value 0.`digitos` × 10^`exponente`, negative when `negativo`. Zero is ("", 0, false).
struct NumeroNormalizado {
  std::string digitos;
  int64_t exponente = 0;
  bool negativo = false;

  bool operator==(const NumeroNormalizado&) const = default;
};

// None when the text is not a number of the grammar.
std::optional<NumeroNormalizado> normalizar_numero(std::string_view texto);

}  // namespace hk
