#include "comparar/emparejar_columnas.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <optional>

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

  for (size_t i = 0; i < viejas.size(); ++i) {
    auto it = std::find(nuevas.begin(), nuevas.end(), viejas[i]);
    if (it == nuevas.end()) continue;
    size_t j = static_cast<size_t>(it - nuevas.begin());
    if (tomada[j]) continue;
    pareja[i] = j;
    tomada[j] = true;
  }

  std::vector<std::string> norm_viejas, norm_nuevas;
  for (const auto& v : viejas) norm_viejas.push_back(normalizar_nombre_columna(v));
  for (const auto& n : nuevas) norm_nuevas.push_back(normalizar_nombre_columna(n));

  EmparejamientoColumnas r;
  for (size_t i = 0; i < viejas.size(); ++i) {
    if (pareja[i]) continue;
    const std::string& n = norm_viejas[i];
    std::vector<size_t> candidatas;
    for (size_t j = 0; j < nuevas.size(); ++j)
      if (!tomada[j] && norm_nuevas[j] == n) candidatas.push_back(j);
    size_t rivales = 0;
    for (size_t k = 0; k < viejas.size(); ++k)
      if (!pareja[k] && norm_viejas[k] == n) ++rivales;
    if (candidatas.size() == 1 && rivales == 1) {
      pareja[i] = candidatas[0];
      tomada[candidatas[0]] = true;
    } else if (!candidatas.empty()) {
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
