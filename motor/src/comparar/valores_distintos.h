// Whether two versions of a cell hold a different value, or the same value written differently
// («12.50» and «$12.5», «2024-01-05» and «01/05/2024», «TRUE» and «true»).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace hk {

// The differences a comparison counts besides its changes.
struct ContadoresEquivalencia {
  uint64_t solo_mayusculas = 0;  // texts that differ only in letter case
  uint64_t vacio_vs_nulo = 0;    // a blank or missing value against a null word
};

// Whether the trimmed, lower-cased text is "-", "n/a", "null" or "none"; false when absent.
bool es_palabra_nula(std::optional<std::string_view> texto);

// True when the pair is a real change, false when both hold the same value. An absent text is
// a database NULL. May add 1 to one of the counters.
bool valores_distintos(std::optional<std::string_view> viejo, std::optional<std::string_view> nuevo,
                       ContadoresEquivalencia& contadores);

}  // namespace hk
