// UTF-16 to UTF-8: the one pairing of surrogates every reader of UTF-16 text goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unicode.h"

namespace hk {

inline bool es_sustituto_alto(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool es_sustituto_bajo(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// The code point of a high and a low surrogate.
inline char32_t unir_sustitutos(char32_t alto, char32_t bajo) {
  return 0x10000 + ((alto - 0xD800) << 10) + (bajo - 0xDC00);
}

// Appends `n` UTF-16 code units as UTF-8, `unidad(i)` giving unit i; a lone surrogate becomes
// U+FFFD.
template <class Unidad>
void anexar_utf16(std::string& destino, size_t n, Unidad&& unidad) {
  for (size_t i = 0; i < n; ++i) {
    char32_t u = unidad(i);
    if (es_sustituto_alto(u) && i + 1 < n) {
      char32_t bajo = unidad(i + 1);
      if (es_sustituto_bajo(bajo)) {
        utf8_agregar(destino, unir_sustitutos(u, bajo));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    utf8_agregar(destino, u);
  }
}

}  // namespace hk
