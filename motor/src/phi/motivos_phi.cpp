/*
 * Turns identifier counts into the wording of a finding: one function picks the counts worth
 * naming, and the other formats the share of rows shown beside each.
 */
#include "phi/motivos_phi.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace hk {

std::string porcentaje(uint64_t cantidad, uint64_t total) {
  double p = static_cast<double>(cantidad) / static_cast<double>(std::max<uint64_t>(total, 1)) * 100.0;
  // Tested before rounding: 1 of 300 is 0.33 and would otherwise print as 0%.
  if (p > 0 && p < 1) return "<1%";
  return std::to_string(std::llround(p)) + "%";
}

std::optional<std::string> resumen_identificadores(const ConteosPhi& c, std::string_view etiqueta, bool con_nombres) {
  struct Item {
    std::string_view texto;
    uint64_t cuenta;
    bool desde_uno;
  };
  std::vector<Item> items{{"SSNs", c.ssn_en_texto, true},
                          {"phone numbers", c.tel_en_texto, false},
                          {"email addresses", c.email_en_texto, false}};
  if (con_nombres) items.push_back({"people\u2019s names", c.nombre_tras_pista, false});
  // With 250 values the floor is 2.5, so 2 phone numbers are left out and 3 are listed; up to 100
  // values a single one is enough.
  double minimo = std::max(0.01 * static_cast<double>(c.total), 1.0);
  std::string lista;
  for (const auto& it : items) {
    if (it.cuenta == 0) continue;
    if (!it.desde_uno && static_cast<double>(it.cuenta) < minimo) continue;
    if (!lista.empty()) lista += ", ";
    lista += std::string(it.texto) + " in " + porcentaje(it.cuenta, c.total) + " of rows";
  }
  if (lista.empty()) return std::nullopt;
  return std::string(etiqueta) + " contains " + lista;
}

}  // namespace hk
