/*
 * Turns a written number into digits and a power of ten, working on text throughout so that no
 * precision is lost. The outer marks come off first (parentheses, sign, currency, percent), then
 * the rest is split into an integer part and a fraction, and finally zeros are stripped at both
 * ends. Equal values written differently therefore give equal results, and text outside the
 * grammar gives none.
 */
#include "comparar/numero_normalizado.h"

#include <algorithm>

#include "base/unicode.h"
#include "comparar/digitos.h"

namespace hk {

namespace {

constexpr std::string_view kLibra = "\xC2\xA3";
constexpr std::string_view kEuro = "\xE2\x82\xAC";

// An integer part: ASCII digits, not empty, no leading 0 unless it is the only digit.
bool parte_entera_valida(std::string_view s) { return !s.empty() && solo_digitos(s) && (s.size() == 1 || s[0] != '0'); }

// The empty test is needed because solo_digitos accepts an empty text; with it "5." is refused.
bool fraccion_valida(std::string_view s) { return !s.empty() && solo_digitos(s); }

std::string sin_comas(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char c : s)
    if (c != ',') r += c;
  return r;
}

// The integer part and fraction of a number written without an exponent.
bool partes_sin_exponente(std::string_view s, std::string& entera, std::string& fraccion) {
  size_t comas = static_cast<size_t>(std::count(s.begin(), s.end(), ','));
  size_t puntos = static_cast<size_t>(std::count(s.begin(), s.end(), '.'));
  if (puntos >= 2) return false;
  if (comas == 0 && puntos == 0) {
    if (!parte_entera_valida(s)) return false;
    entera = s;
    return true;
  }
  if (comas == 0) {
    size_t p = s.find('.');
    std::string_view e = s.substr(0, p), f = s.substr(p + 1);
    if (!parte_entera_valida(e) || !fraccion_valida(f)) return false;
    entera = e;
    fraccion = f;
    return true;
  }
  if (puntos == 0) {
    size_t c = s.find(',');
    // A lone comma followed by exactly three characters is read as a thousands comma: 1,234 is
    // 1234, but 1,5 is 1.5 and 1,2345 is 1.2345. 0,123 falls to the thousands check and is refused
    // for its leading 0.
    if (comas == 1 && s.size() - c - 1 != 3) {
      // A decimal comma.
      std::string_view e = s.substr(0, c), f = s.substr(c + 1);
      if (!parte_entera_valida(e) || !fraccion_valida(f)) return false;
      entera = e;
      fraccion = f;
      return true;
    }
    if (!miles_validos(s)) return false;
    entera = sin_comas(s);
    return true;
  }
  size_t p = s.find('.');
  // A comma after the point is refused, so 1.234,5 is not a number here.
  if (s.find(',') > p) return false;
  std::string_view e = s.substr(0, p), f = s.substr(p + 1);
  if (!miles_validos(e) || !fraccion_valida(f)) return false;
  entera = sin_comas(e);
  fraccion = f;
  return true;
}

}  // namespace

std::optional<NumeroNormalizado> normalizar_numero(std::string_view texto) {
  std::string_view s = recortar_blancos(texto);
  bool negativo = false;
  int signos = 0, monedas = 0;
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
    s = recortar_blancos(s.substr(1, s.size() - 2));
    negativo = true;
    // The parentheses count as a sign, so (-5) has two and is refused below.
    ++signos;
  }
  // Sign and currency symbol may come in either order, -$5 or $-5, but at most one of each.
  for (;;) {
    if (s.starts_with('+')) {
      ++signos;
      s.remove_prefix(1);
    } else if (s.starts_with('-')) {
      ++signos;
      negativo = true;
      s.remove_prefix(1);
    } else if (s.starts_with('$')) {
      ++monedas;
      s.remove_prefix(1);
    } else if (s.starts_with(kLibra) || s.starts_with(kEuro)) {
      ++monedas;
      s.remove_prefix(s.starts_with(kLibra) ? kLibra.size() : kEuro.size());
    } else {
      break;
    }
    if (signos > 1 || monedas > 1) return std::nullopt;
  }
  int64_t escala = 0;
  if (s.ends_with('%')) {
    s.remove_suffix(1);
    // A percent moves the point two places: 50% equals 0.5.
    escala = -2;
  }

  std::string entera, fraccion;
  int64_t exponente = 0;
  size_t e = s.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view mantisa = s.substr(0, e), exp = s.substr(e + 1);
    bool exp_negativo = false;
    if (exp.starts_with('+') || exp.starts_with('-')) {
      exp_negativo = exp[0] == '-';
      exp.remove_prefix(1);
    }
    // At most four exponent digits keep the power of ten small, far from overflowing the sums
    // below.
    auto d = leer_digitos(exp, 1, 4);
    if (!d || !d->resto.empty()) return std::nullopt;
    exponente = exp_negativo ? -d->valor : d->valor;
    size_t p = mantisa.find('.');
    std::string_view me = mantisa.substr(0, p);
    // The mantissa must be plain digits, so thousands commas are not accepted together with an
    // exponent.
    if (!parte_entera_valida(me)) return std::nullopt;
    if (p != std::string_view::npos) {
      std::string_view mf = mantisa.substr(p + 1);
      if (!fraccion_valida(mf)) return std::nullopt;
      fraccion = mf;
    }
    entera = me;
  } else if (!partes_sin_exponente(s, entera, fraccion)) {
    return std::nullopt;
  }

  std::string d = entera + fraccion;
  // The point starts after the integer part and moves left by one for each leading zero dropped.
  // For 0.050 the digits are 0050 and the power 1; two zeros go, leaving 5 and -1, which is 0.5 ×
  // 10^-1. Both 1200 and 1.2e3 give 12 and 4.
  int64_t exp10 = exponente + escala + static_cast<int64_t>(entera.size());
  size_t ceros = 0;
  while (ceros < d.size() && d[ceros] == '0') ++ceros;
  exp10 -= static_cast<int64_t>(ceros);
  std::string_view digitos = quitar_ceros_finales(std::string_view(d).substr(ceros));
  // Zero loses its sign and power, so -0.00 equals 0.
  if (digitos.empty()) return NumeroNormalizado{};
  return NumeroNormalizado{std::string(digitos), exp10, negativo};
}

}  // namespace hk
