/*
 * Takes addresses apart as plain text to decide what the web view may show and which local paths a
 * dropped list names. Both ways cut off query and fragment first and percent-decode afterwards, so
 * an encoded %3F or %23 stays part of the path.
 */
#include "politica_ventana.h"

namespace hk {

namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decodificar(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      r += s[i];
      continue;
    }
    // Two digits must follow the percent sign: "%41" goes on because 2 < 3, "%4" fails because 2
    // >= 2.
    if (i + 2 >= s.size()) return std::nullopt;
    int a = hex(s[i + 1]), b = hex(s[i + 2]);
    if (a < 0 || b < 0) return std::nullopt;
    char c = static_cast<char>(a * 16 + b);
    if (c == '\0') return std::nullopt;
    r += c;
    i += 2;
  }
  return r;
}

}  // namespace

std::optional<std::string> ruta_de_pedido(std::string_view uri) {
  const std::string_view prefijo = "halvenkit://app/";
  if (!uri.starts_with(prefijo)) return std::nullopt;
  std::string_view resto = uri.substr(prefijo.size() - 1);
  resto = resto.substr(0, resto.find_first_of("?#"));
  auto r = decodificar(resto);
  // Tested after decoding, so that "/%2e%2e/" is caught as "/../".
  if (!r || r->find("/../") != std::string::npos || r->find('\\') != std::string::npos) return std::nullopt;
  return r;
}

bool navegacion_permitida(std::string_view uri) { return ruta_de_pedido(uri).has_value(); }

std::vector<std::string> rutas_de_lista_uri(std::string_view lista) {
  std::vector<std::string> r;
  while (!lista.empty()) {
    auto fin = lista.find('\n');
    std::string_view linea = lista.substr(0, fin);
    lista = fin == std::string_view::npos ? std::string_view() : lista.substr(fin + 1);
    while (!linea.empty() && (linea.back() == '\r' || linea.back() == ' ')) linea.remove_suffix(1);
    if (linea.empty() || linea[0] == '#') continue;
    std::string_view resto;
    if (linea.starts_with("file:///")) {
      // Position 7 is the third slash, which keeps the path absolute.
      resto = linea.substr(7);
    } else if (linea.starts_with("file://localhost/")) {
      resto = linea.substr(16);
    } else {
      continue;
    }
    resto = resto.substr(0, resto.find_first_of("?#"));
    // A line that cannot be decoded is dropped, and the rest are still read.
    if (auto p = decodificar(resto)) r.push_back(std::move(*p));
  }
  return r;
}

}  // namespace hk
