// The texts of a finding's reason: percentages and the list of identifiers found inside text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "phi/conteos_phi.h"

namespace hk {

// cantidad of total as a whole percentage ("13%", halves away from zero), "<1%" for a share
// above 0 and below 1 %; a total of 0 counts as 1.
std::string porcentaje(uint64_t cantidad, uint64_t total);

// "{etiqueta} contains SSNs in 3% of rows, phone numbers in …": the identifiers found inside
// the values (people's names only when `con_nombres`), or nothing when none is listed. An SSN
// is listed from a single value, the others from 1 % of the values (and at least one).
std::optional<std::string> resumen_identificadores(const ConteosPhi& conteos, std::string_view etiqueta,
                                                   bool con_nombres);

}  // namespace hk
