// Text helpers that follow Unicode: UTF-8 repair, white space and full case mapping.
#pragma once

#include <string>
#include <string_view>

namespace hk {

bool utf8_valido(std::string_view s);
// The text with every invalid UTF-8 sequence replaced by U+FFFD (one per maximal bad subpart).
std::string utf8_reparar(std::string_view s);
// Appends one code point as UTF-8.
void utf8_agregar(std::string& destino, char32_t cp);

// True for the characters of the Unicode White_Space property.
bool es_blanco_unicode(char32_t cp);
// The text without leading and trailing Unicode White_Space.
std::string_view recortar_blancos(std::string_view s);
// Full Unicode lower-casing (the text is repaired first when it is not valid UTF-8).
std::string minusculas(std::string_view s);

// The text with every decimal digit of the Unicode general category Nd (Arabic-Indic,
// full-width, Devanagari, … digits) written as the ASCII digit of the same value; every other
// byte stays as it is.
std::string cifras_a_ascii(std::string_view s);

// Every decimal digit beyond ASCII (general category Nd) in UTF-8, and in the same order the
// ASCII digit of each: the two lists of a character-for-character translation.
struct CifrasUnicode {
  std::string cifras;
  std::string valores;
};
const CifrasUnicode& cifras_unicode();

}  // namespace hk
