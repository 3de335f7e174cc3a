/*
 * Walks UTF-8 text with one strict decoder shared by validation, repair, trimming and digit
 * mapping. Character properties and non-ASCII lower-casing come from ICU. Malformed bytes are
 * handled by each caller in its own way: repair substitutes U+FFFD, trimming stops at them and
 * digit mapping copies them unchanged. The digit table is built on first use and shared
 * afterwards.
 */
#include "base/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <optional>

namespace hk {

namespace {

// Decodes one code point at s[i]; returns its length, or 0 for an invalid sequence, with
// `malo` set to the length of the maximal bad subpart to replace by one U+FFFD.
size_t decodificar(std::string_view s, size_t i, char32_t& cp, size_t& malo) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n = s.size();
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t largo;
  // Bounds for the second byte only; later bytes use the full 80 to BF range.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    largo = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    largo = 3;
    cp = c & 0x0F;
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would encode a
    // surrogate.
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    largo = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    // A second byte above 8F would pass U+10FFFF, the last code point.
    if (c == 0xF4) hi = 0x8F;
  } else {
    malo = 1;
    return 0;
  }
  for (size_t k = 1; k < largo; ++k) {
    if (i + k >= n) {
      malo = k;
      return 0;
    }
    unsigned char d = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (d < l || d > h) {
      // The offending byte is not counted, so it gets decoded afresh: E2 82 41 gives 2, and 41 is
      // then read as "A".
      malo = k;
      return 0;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (d & 0x3F);
  }
  return largo;
}

}  // namespace

bool utf8_valido(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t malo;
    size_t l = decodificar(s, i, cp, malo);
    if (!l) return false;
    i += l;
  }
  return true;
}

std::string utf8_reparar(std::string_view s) {
  if (utf8_valido(s)) return std::string(s);
  std::string r;
  r.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t malo = 0;
    size_t l = decodificar(s, i, cp, malo);
    if (l) {
      r.append(s.substr(i, l));
      i += l;
    } else {
      r += "\xEF\xBF\xBD";
      // A failed decode sets malo to at least 1, so the loop moves forward.
      i += malo;
    }
  }
  return r;
}

void utf8_agregar(std::string& d, char32_t cp) {
  if (cp < 0x80) {
    d += static_cast<char>(cp);
  } else if (cp < 0x800) {
    d += static_cast<char>(0xC0 | (cp >> 6));
    d += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    d += static_cast<char>(0xE0 | (cp >> 12));
    d += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    d += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    d += static_cast<char>(0xF0 | (cp >> 18));
    d += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    d += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    d += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool es_blanco_unicode(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE); }

std::string_view recortar_blancos(std::string_view s) {
  size_t ini = 0, fin = s.size();
  while (ini < fin) {
    char32_t cp;
    size_t malo;
    size_t l = decodificar(s, ini, cp, malo);
    // Malformed bytes count as text and end the trimming.
    if (!l || !es_blanco_unicode(cp)) break;
    ini += l;
  }
  while (fin > ini) {
    // Step back to the start of the last code point.
    size_t k = fin - 1;
    while (k > ini && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80 && fin - k < 4) --k;
    char32_t cp;
    size_t malo;
    size_t l = decodificar(s, k, cp, malo);
    // The decoded character must end exactly at fin; a space followed by a stray 80 byte fails
    // this and stays.
    if (!l || k + l != fin || !es_blanco_unicode(cp)) break;
    fin = k;
  }
  // The result points into the caller's text, which must outlive it.
  return s.substr(ini, fin - ini);
}

std::string minusculas(std::string_view s) {
  bool ascii = true;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    std::string r(s);
    for (char& c : r)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
  }
  std::string limpio = utf8_reparar(s);
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(limpio.data(), static_cast<int32_t>(limpio.size())));
  u.toLower(icu::Locale::getRoot());
  std::string r;
  u.toUTF8String(r);
  return r;
}

}  // namespace hk

namespace hk {

namespace {

// The ASCII digit of a decimal digit beyond ASCII; none for any other code point.
std::optional<char> cifra_ascii(char32_t cp) {
  if (cp < 0x80 || u_charType(static_cast<UChar32>(cp)) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
  int32_t v = u_charDigitValue(static_cast<UChar32>(cp));
  if (v < 0 || v > 9) return std::nullopt;
  // U+0663 has digit value 3 and becomes '3'.
  return static_cast<char>('0' + v);
}

}  // namespace

std::string cifras_a_ascii(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      r += s[i++];
      continue;
    }
    char32_t cp;
    size_t malo = 0;
    size_t l = decodificar(s, i, cp, malo);
    if (!l) {
      r.append(s.substr(i, malo));
      i += malo;
      continue;
    }
    if (auto c = cifra_ascii(cp)) {
      r += *c;
    } else {
      r.append(s.substr(i, l));
    }
    i += l;
  }
  return r;
}

const CifrasUnicode& cifras_unicode() {
  // The static initializer runs once, even when several threads make the first call.
  static const CifrasUnicode tabla = [] {
    CifrasUnicode t;
    // The ranges of code points of one general category, in order.
    u_enumCharTypes(
        [](const void* contexto, UChar32 inicio, UChar32 limite, UCharCategory tipo) -> UBool {
          if (tipo != U_DECIMAL_DIGIT_NUMBER) return true;
          auto* destino = static_cast<CifrasUnicode*>(const_cast<void*>(contexto));
          // The limit is exclusive, so the last code point of a range is limite - 1.
          for (UChar32 cp = inicio; cp < limite; ++cp) {
            auto c = cifra_ascii(static_cast<char32_t>(cp));
            if (!c) continue;
            utf8_agregar(destino->cifras, static_cast<char32_t>(cp));
            // Both strings grow in the same step, so the n-th character of cifras matches the n-th
            // byte of valores.
            destino->valores += *c;
          }
          return true;
        },
        &t);
    return t;
  }();
  return tabla;
}

}  // namespace hk
