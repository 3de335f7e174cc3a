/*
 * Turns the raw bytes of dBASE fields into text, with the byte readers and trimming that those
 * conversions share. Where a field can be blank, the outcome is one of three: a failure for bytes
 * that do not suit the type, an empty optional for no value, or the text. Decimal and currency
 * values are built from digits and integers, never through floating point, so they keep their
 * exact value. Nothing here holds state, and the trimming functions return views into the caller's
 * bytes.
 */
#include "leer/dbase/valores_dbf.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "base/unicode.h"
#include "leer/celdas_a_texto.h"

namespace hk::dbf {

namespace {

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this are refused: no stored number of a table needs them, and they would
// only make the text long.
constexpr int64_t kExponenteMaximo = 400;

Fallo no_es_numero(std::string_view s) { return fallo("the text \"" + utf8_reparar(s) + "\" is not a number"); }

// Needs a value from 0 to 99; anything else would give characters that are not digits.
void agregar_dos(std::string& s, int64_t v) {
  s += static_cast<char>('0' + v / 10);
  s += static_cast<char>('0' + v % 10);
}

void agregar_cuatro(std::string& s, int64_t v) {
  agregar_dos(s, v / 100);
  agregar_dos(s, v % 100);
}

}  // namespace

std::string_view sin_relleno(std::string_view s) {
  const auto relleno = [](char c) { return c == ' ' || c == '\0'; };
  while (!s.empty() && relleno(s.front())) s.remove_prefix(1);
  while (!s.empty() && relleno(s.back())) s.remove_suffix(1);
  return s;
}

std::string hex_byte(unsigned char b) {
  const char* d = "0123456789ABCDEF";
  return std::string("0x") + d[b >> 4] + d[b & 15];
}

// Gathers the significant digits without the point and tracks in `punto` where the point falls, so
// an exponent only moves `punto`. "-012.50" gives digits "1250" and point 2, then "125" once the
// end zero is cut, and so "-12.5".
Resultado<std::optional<std::string>> texto_decimal(std::string_view bruto) {
  std::string_view s = sin_relleno(bruto);
  if (s.empty()) return std::optional<std::string>();
  size_t i = 0;
  bool negativo = false;
  if (s[i] == '+' || s[i] == '-') negativo = s[i++] == '-';
  std::string digitos;  // every significant digit, integer part then fraction
  int64_t punto = 0;    // digits of `digitos` before the decimal point
  bool alguno = false;
  for (; i < s.size() && es_digito(s[i]); ++i) {
    alguno = true;
    // Leading zeros are dropped without moving the point, which counts only the digits kept.
    if (digitos.empty() && s[i] == '0') continue;
    digitos += s[i];
    ++punto;
  }
  if (i < s.size() && s[i] == '.') {
    for (++i; i < s.size() && es_digito(s[i]); ++i) {
      alguno = true;
      if (digitos.empty() && s[i] == '0') {
        // A zero right after the point, before any other digit, moves the point left of the
        // digits: "0.0050" ends with digits "5" and point -2, written as "0.005".
        --punto;
        continue;
      }
      digitos += s[i];
    }
  }
  // Refuses a lone sign or point. The flag is needed because `digitos` is also empty for a valid
  // zero.
  if (!alguno) return no_es_numero(s);
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negativo = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negativo = s[i++] == '-';
    if (i == s.size()) return no_es_numero(s);
    int64_t e = 0;
    for (; i < s.size() && es_digito(s[i]); ++i) {
      e = e * 10 + (s[i] - '0');
      // Tested at each digit, so a long run of exponent digits stops here before `e` can overflow.
      if (e > kExponenteMaximo) return fallo("the number \"" + std::string(s) + "\" is out of range");
    }
    punto += exp_negativo ? -e : e;
  }
  if (i != s.size()) return no_es_numero(s);
  while (!digitos.empty() && digitos.back() == '0') digitos.pop_back();
  // Returns before the sign is written, so "-0.00" becomes "0".
  if (digitos.empty()) return std::optional<std::string>("0");
  std::string t;
  if (negativo) t += '-';
  const auto n = static_cast<int64_t>(digitos.size());
  if (punto <= 0) {
    t += "0.";
    t.append(static_cast<size_t>(-punto), '0');
    t += digitos;
  } else if (punto >= n) {
    // The zeros cut from the end come back here: "1.5E3" has digits "15" and point 1 + 3 = 4, so
    // two zeros follow and the text is "1500".
    t += digitos;
    t.append(static_cast<size_t>(punto - n), '0');
  } else {
    t.append(digitos, 0, static_cast<size_t>(punto));
    t += '.';
    t.append(digitos, static_cast<size_t>(punto));
  }
  return std::optional<std::string>(std::move(t));
}

Resultado<std::string> texto_doble(double v) {
  // Infinities and NaN have no decimal text, so they fail instead of reaching the number writer.
  if (!std::isfinite(v)) return fallo("the value is not a finite number");
  std::string t;
  escribir_numero(v, t);
  return t;
}

// Splits the magnitude by 10000 into whole and fraction: -12345 gives "-1.2345". The sign is
// written apart, so that -5000 keeps it and reads "-0.5".
std::string texto_moneda(int64_t diezmilesimas) {
  const bool negativo = diezmilesimas < 0;
  // The magnitude as unsigned, also for the smallest value.
  uint64_t m = negativo ? 0 - static_cast<uint64_t>(diezmilesimas) : static_cast<uint64_t>(diezmilesimas);
  std::string t = negativo ? "-" : "";
  t += std::to_string(m / 10000);
  std::string fraccion = std::to_string(m % 10000);
  // The fraction needs its leading zeros back before the end zeros go: 10500 leaves 500, padded to
  // "0500" and cut to "05", which gives "1.05".
  fraccion.insert(0, 4 - fraccion.size(), '0');
  while (!fraccion.empty() && fraccion.back() == '0') fraccion.pop_back();
  if (!fraccion.empty()) t += "." + fraccion;
  return t;
}

// Accepts either case of the English letters for true, false, yes and no. The question mark, blank
// and NUL mean undefined, and any other byte is an error.
Resultado<std::optional<std::string>> texto_logico(char c) {
  switch (c) {
    case 'T':
    case 't':
    case 'Y':
    case 'y': return std::optional<std::string>("TRUE");
    case 'F':
    case 'f':
    case 'N':
    case 'n': return std::optional<std::string>("FALSE");
    case '?':
    case ' ':
    case '\0': return std::optional<std::string>();
    default: return fallo("the byte " + hex_byte(static_cast<unsigned char>(c)) + " is not a logical value");
  }
}

Resultado<std::optional<std::string>> texto_fecha(std::string_view bruto) {
  std::string_view s = sin_relleno(bruto);
  // All zeros count as no date at any length, so this comes before the length check.
  if (s.empty() || s.find_first_not_of('0') == std::string_view::npos) return std::optional<std::string>();
  auto malo = [&] { return fallo("the text \"" + utf8_reparar(s) + "\" is not a date"); };
  if (s.size() != 8) return malo();
  for (char c : s)
    if (!es_digito(c)) return malo();
  const int mes = (s[4] - '0') * 10 + (s[5] - '0');
  const int dia = (s[6] - '0') * 10 + (s[7] - '0');
  if (mes < 1 || mes > 12 || dia < 1 || dia > 31) return malo();
  std::string t;
  t.reserve(10);
  t.append(s.substr(0, 4)).append("-").append(s.substr(4, 2)).append("-").append(s.substr(6, 2));
  return std::optional<std::string>(std::move(t));
}

Resultado<std::optional<std::string>> texto_fecha_hora(std::string_view bruto) {
  if (bruto.size() != 8) return fallo("a date-time field must be 8 bytes long");
  // Blank bytes must be caught before the range check, which would refuse a zero day number as
  // invalid.
  if (sin_relleno(bruto).empty()) return std::optional<std::string>();
  const int64_t jd = leer_i32(bruto.data());
  const int64_t ms = leer_i32(bruto.data() + 4);
  // Julian day numbers of 0001-01-01 and 9999-12-31.
  if (jd < 1721426 || jd > 5373484 || ms < 0 || ms >= 86400000)
    return fallo("the day " + std::to_string(jd) + " and time " + std::to_string(ms) + " are not a valid date-time");
  // Integer arithmetic from day number to Gregorian date; each division must truncate, and `l` is
  // reused for a different remainder at each step. For 2451545: l = 2520114, n = 68, l = 36465, i
  // = 99, l = 337, j = 11, day 1, l = 1, month 1, year 100 * 19 + 99 + 1 = 2000, so 2000-01-01.
  int64_t l = jd + 68569;
  const int64_t n = 4 * l / 146097;
  l -= (146097 * n + 3) / 4;
  const int64_t i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const int64_t j = 80 * l / 2447;
  const int64_t dia = l - 2447 * j / 80;
  l = j / 11;
  const int64_t mes = j + 2 - 12 * l;
  const int64_t anio = 100 * (n - 49) + i + l;
  // The part below a second is dropped, not rounded: 45296789 ms is 45296 s, written 12:34:56.
  const int64_t seg = ms / 1000;
  std::string t;
  t.reserve(19);
  agregar_cuatro(t, anio);
  t += '-';
  agregar_dos(t, mes);
  t += '-';
  agregar_dos(t, dia);
  t += ' ';
  agregar_dos(t, seg / 3600);
  t += ':';
  agregar_dos(t, seg / 60 % 60);
  t += ':';
  agregar_dos(t, seg % 60);
  return std::optional<std::string>(std::move(t));
}

int32_t leer_i32(const char* p) { return static_cast<int32_t>(leer_u32(p)); }

// Starts from the last byte, the highest one, and works a byte at a time, so neither the machine's
// byte order nor alignment matters. The caller must guarantee eight readable bytes.
int64_t leer_i64(const char* p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(p[k]);
  return static_cast<int64_t>(v);
}

uint32_t leer_u32(const char* p) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(p[k]);
  return v;
}

uint16_t leer_u16(const char* p) {
  return static_cast<uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

// The big-endian counterpart of leer_u32: the first byte is the highest, so the loop runs forward.
uint32_t leer_u32_be(const char* p) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(p[k]);
  return v;
}

uint16_t leer_u16_be(const char* p) {
  return static_cast<uint16_t>((static_cast<unsigned char>(p[0]) << 8) | static_cast<unsigned char>(p[1]));
}

// Walks back one whole character at a time and stops at the first that is not white space; text of
// white space alone gives an empty view.
std::string_view sin_blancos_finales(std::string_view s) {
  size_t fin = s.size();
  while (fin > 0) {
    size_t k = fin - 1;
    while (k > 0 && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80) --k;
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + k);
    char32_t cp;
    const size_t l = fin - k;
    // The character's length, found by stepping back over continuation bytes, selects how its code
    // point is put together. Malformed UTF-8 would break this, as the lead byte is not checked.
    if (l == 1)
      cp = b[0];
    else if (l == 2)
      cp = static_cast<char32_t>(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
    else if (l == 3)
      cp = static_cast<char32_t>(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
    else
      cp = static_cast<char32_t>(((b[0] & 0x07) << 18) | ((b[1] & 0x3F) << 12) | ((b[2] & 0x3F) << 6) | (b[3] & 0x3F));
    if (!es_blanco_unicode(cp)) break;
    fin = k;
  }
  return s.substr(0, fin);
}

}  // namespace hk::dbf
