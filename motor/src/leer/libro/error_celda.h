// The error values of spreadsheet cells, by the text the spreadsheet shows for them.
#pragma once

#include <optional>
#include <string_view>

#include "leer/libro.h"

namespace hk {

// "#DIV/0!", "#N/A", …; "#GETTING_DATA" and "#DATA!" are data being fetched. Other texts
// (newer errors such as "#SPILL!") are none of the eight kinds.
inline std::optional<ErrorCelda> error_de_texto(std::string_view t) {
  if (t == "#DIV/0!") return ErrorCelda::div0;
  if (t == "#N/A") return ErrorCelda::na;
  if (t == "#NAME?") return ErrorCelda::nombre;
  if (t == "#NULL!") return ErrorCelda::nulo;
  if (t == "#NUM!") return ErrorCelda::num;
  if (t == "#REF!") return ErrorCelda::ref;
  if (t == "#VALUE!") return ErrorCelda::valor;
  if (t == "#GETTING_DATA" || t == "#DATA!") return ErrorCelda::datos;
  return std::nullopt;
}

}  // namespace hk
