#include "comparar/emparejar_columnas.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/unicode.h"

namespace hk {

std::string normalizar_nombre_columna(std::string_view nombre) {
  std::string bajo = minusculas(nombre);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(bajo.data(), static_cast<int32_t>(bajo.size())));
  std::string r;
  for (int32_t i = 0; i < u.length();) {
    UChar32 cp = u.char32At(i);
    i += U16_LENGTH(cp);
    bool letra = u_hasBinaryProperty(cp, UCHAR_ALPHABETIC);
    bool numero = u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
    if (letra || numero) utf8_agregar(r, static_cast<char32_t>(cp));
  }
  return r;
}

std::vector<std::string> columnas_sin_clave(std::span<const std::string> columnas,
                                            std::span<const std::string> claves) {
  std::vector<std::string> r;
  for (const auto& c : columnas)
    if (std::find(claves.begin(), claves.end(), c) == claves.end()) r.push_back(c);
  return r;
}

EmparejamientoColumnas emparejar_columnas(std::span<const std::string> viejas, std::span<const std::string> nuevas) {
  std::vector<std::optional<size_t>> pareja(viejas.size());
  std::vector<bool> tomada(nuevas.size(), false);

  // Each name's first position among the newer columns, so that pairing costs in proportion to
  // the number of columns.
  std::unordered_map<std::string_view, size_t> primera;
  for (size_t j = 0; j < nuevas.size(); ++j) primera.try_emplace(nuevas[j], j);
  for (size_t i = 0; i < viejas.size(); ++i) {
    auto it = primera.find(viejas[i]);
    if (it == primera.end()) continue;
    size_t j = it->second;
    if (tomada[j]) continue;
    pareja[i] = j;
    tomada[j] = true;
  }

  std::vector<std::string> norm_viejas, norm_nuevas;
  for (const auto& v : viejas) norm_viejas.push_back(normalizar_nombre_columna(v));
  for (const auto& n : nuevas) norm_nuevas.push_back(normalizar_nombre_columna(n));

  // By normalized name: the newer columns still free, in order, and the older columns still
  // without a partner. A pair made below is the only older and the only newer column of its
  // name, so neither count changes for any other column.
  std::unordered_map<std::string_view, std::vector<size_t>> libres;
  for (size_t j = 0; j < nuevas.size(); ++j)
    if (!tomada[j]) libres[norm_nuevas[j]].push_back(j);
  std::unordered_map<std::string_view, size_t> rivales;
  for (size_t k = 0; k < viejas.size(); ++k)
    if (!pareja[k]) ++rivales[norm_viejas[k]];

  EmparejamientoColumnas r;
  for (size_t i = 0; i < viejas.size(); ++i) {
    if (pareja[i]) continue;
    auto c = libres.find(norm_viejas[i]);
    if (c == libres.end()) continue;
    if (c->second.size() == 1 && rivales[norm_viejas[i]] == 1) {
      pareja[i] = c->second[0];
      tomada[c->second[0]] = true;
    } else {
      r.ambiguas.push_back(viejas[i]);
    }
  }

  for (size_t i = 0; i < viejas.size(); ++i) {
    if (pareja[i])
      r.pares.emplace_back(viejas[i], nuevas[*pareja[i]]);
    else
      r.solo_viejo.push_back(viejas[i]);
  }
  for (size_t j = 0; j < nuevas.size(); ++j)
    if (!tomada[j]) r.solo_nuevo.push_back(nuevas[j]);
  return r;
}

}  // namespace hk
