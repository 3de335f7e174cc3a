// The options of CSV exports, kept in the preferences.
#pragma once

namespace hk {

struct OpcionesCsv {
  char32_t separador = U',';
  bool encabezado = true;
  bool bom = true;
  bool proteger_formulas = true;

  bool operator==(const OpcionesCsv&) const = default;
};

}  // namespace hk
