/*
 * Reads and checks runs of ASCII digits without allocating; the views returned point into the
 * caller's text, which must outlive them.
 */
#include "comparar/digitos.h"

namespace hk {

namespace {

bool es_digito(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Digitos> leer_digitos(std::string_view texto, size_t min, size_t max) {
  size_t n = 0;
  while (n < texto.size() && es_digito(texto[n])) ++n;
  // The whole run is counted first, so one longer than `max` is refused, not cut: 20245 with a
  // maximum of 4 gives none.
  if (n < min || n > max) return std::nullopt;
  Digitos d;
  // Any 18 digits fit in int64_t; 19 may not.
  if (n <= 18)
    for (size_t i = 0; i < n; ++i) d.valor = d.valor * 10 + (texto[i] - '0');
  d.largo = n;
  d.resto = texto.substr(n);
  return d;
}

bool solo_digitos(std::string_view texto) {
  for (char c : texto)
    if (!es_digito(c)) return false;
  return true;
}

bool miles_validos(std::string_view texto) {
  size_t coma = texto.find(',');
  if (coma == std::string_view::npos) return false;
  std::string_view primero = texto.substr(0, coma);
  if (primero.empty() || primero.size() > 3 || primero[0] == '0' || !solo_digitos(primero)) return false;
  std::string_view resto = texto.substr(coma);
  // Every later group: a comma and exactly three digits.
  while (!resto.empty()) {
    // In 1,234,56 the last group is ",56", only three characters, so the text is refused.
    if (resto.size() < 4 || resto[0] != ',' || !solo_digitos(resto.substr(1, 3))) return false;
    resto.remove_prefix(4);
  }
  return true;
}

std::string_view quitar_ceros_finales(std::string_view texto) {
  while (!texto.empty() && texto.back() == '0') texto.remove_suffix(1);
  return texto;
}

}  // namespace hk
