/*
 * Answers questions about a column name, either by substring search in its lower-cased form or by
 * comparing whole words. To get words, the name is decoded into code points that keep their byte
 * positions, then cut where the character class changes. Lower-casing comes after cutting, because
 * some cuts depend on capitals. The age test tries whole words first and falls back to substrings.
 */
#include "phi/nombres_columna.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "base/unicode.h"
#include "phi/listas_nombres.h"

namespace hk {

namespace {

struct Caracter {
  char32_t cp;
  size_t inicio;
  size_t largo;
};

// The code points of a name; a byte that starts no valid sequence stands as U+FFFD, which
// is neither a letter nor a digit.
std::vector<Caracter> caracteres(std::string_view s) {
  std::vector<Caracter> r;
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(s.size());
  const auto* b = reinterpret_cast<const uint8_t*>(s.data());
  while (i < n) {
    int32_t ini = i;
    UChar32 c;
    // U8_NEXT moves i past what it read and gives a negative c for malformed bytes, so i - ini is
    // the byte length in both cases.
    U8_NEXT(b, i, n, c);
    if (c < 0) c = 0xFFFD;
    r.push_back({static_cast<char32_t>(c), static_cast<size_t>(ini), static_cast<size_t>(i - ini)});
  }
  return r;
}

bool es_ascii_letra(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool es_letra(char32_t c) {
  return es_ascii_letra(c) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool es_numerico(char32_t c) {
  int8_t t = u_charType(static_cast<UChar32>(c));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

bool es_alfanumerico(char32_t c) {
  if (c < 0x80) return es_ascii_letra(c) || (c >= '0' && c <= '9');
  // U+00AA is the first letter beyond ASCII and U+00B2 the first number, so lower code points skip
  // the Unicode lookups.
  return (c >= 0xAA && es_letra(c)) || (c >= 0xB2 && es_numerico(c));
}

bool es_minuscula(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE));
}
bool es_mayuscula(char32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE));
}

}  // namespace

bool nombre_contiene(std::string_view nombre, std::span<const std::string_view> lista) {
  std::string n = minusculas(nombre);
  // Entries must already be in lower case to match, and an empty entry would match every name.
  for (auto e : lista)
    if (n.find(e) != std::string::npos) return true;
  return false;
}

std::vector<std::string> palabras_de_nombre(std::string_view nombre) {
  std::vector<std::string> r;
  std::vector<Caracter> cs = caracteres(nombre);
  size_t inicio = 0;  // byte where the current word began
  bool abierta = false;
  auto cerrar = [&](size_t fin) {
    // Slices the original bytes, since the offsets were taken there and lower-casing can change
    // lengths.
    if (abierta && fin > inicio) r.push_back(minusculas(nombre.substr(inicio, fin - inicio)));
    abierta = false;
  };
  for (size_t k = 0; k < cs.size(); ++k) {
    const Caracter& c = cs[k];
    if (!es_alfanumerico(c.cp)) {
      cerrar(c.inicio);
      continue;
    }
    if (abierta) {
      // An open word means the previous character was alphanumeric, so k is at least 1 here. For
      // example, patientDOB2 gives patient, dob and 2.
      char32_t antes = cs[k - 1].cp;
      bool corte = (es_minuscula(antes) && es_mayuscula(c.cp)) || (es_letra(antes) != es_letra(c.cp)) ||
                   (es_mayuscula(antes) && es_mayuscula(c.cp) && k + 1 < cs.size() && es_minuscula(cs[k + 1].cp));
      if (corte) cerrar(c.inicio);
    }
    if (!abierta) {
      inicio = c.inicio;
      abierta = true;
    }
  }
  cerrar(nombre.size());
  return r;
}

bool nombre_tiene_palabra(std::string_view nombre, std::span<const std::string_view> lista) {
  for (const auto& p : palabras_de_nombre(nombre))
    for (auto e : lista)
      if (p == e) return true;
  return false;
}

bool nombre_es_edad(std::string_view nombre) {
  if (nombre_tiene_palabra(nombre, PALABRAS_EDAD)) return true;
  std::string n = minusculas(nombre);
  // Entries are removed one after another, each from what the previous one left, so their order
  // can matter.
  for (auto falsa : FALSAS_EDAD) {
    std::string resto;
    resto.reserve(n.size());
    for (size_t i = 0;;) {
      size_t j = n.find(falsa, i);
      if (j == std::string::npos) {
        resto.append(n, i, std::string::npos);
        break;
      }
      resto.append(n, i, j - i);
      // Resumes after the match; an entry must not be empty, or i would never advance.
      i = j + falsa.size();
    }
    n = std::move(resto);
  }
  return n.find("age") != std::string::npos || n.find("edad") != std::string::npos;
}

}  // namespace hk
