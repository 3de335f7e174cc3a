// Dates written year first, month first or with an English month name, with an optional time
// of day, read into one comparable form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

// A date and the time of day: seconds since midnight and the fraction's digits without
// trailing zeros (0 and empty for a date alone).
struct FechaLeida {
  int32_t anio = 0;
  int32_t mes = 0;
  int32_t dia = 0;
  int32_t segundos = 0;
  std::string fraccion;

  bool operator==(const FechaLeida&) const = default;
};

// None when the text is not a date of the grammar.
std::optional<FechaLeida> normalizar_fecha(std::string_view texto);

}  // namespace hk
