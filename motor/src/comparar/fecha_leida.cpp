/*
 * Reads a date in two stages: one of three readers takes the date part and leaves the rest of the
 * text, then leer_hora must accept that rest as empty or as a time of day. The calendar check sits
 * between them, so a reader may hand over a month 13 or a day 31 that does not exist. Different
 * spellings of one moment end as equal FechaLeida values.
 */
#include "comparar/fecha_leida.h"

#include <array>

#include "base/unicode.h"
#include "comparar/digitos.h"

namespace hk {

namespace {

// The date part of a text: its fields and what follows it.
struct ParteFecha {
  // `resto` is a view into the text being read, so it is valid only while that text lives.
  int64_t anio = 0, mes = 0, dia = 0;
  std::string_view resto;
};

char ascii_minuscula(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool es_letra_ascii(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string ascii_minusculas(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = ascii_minuscula(c);
  return r;
}

// A two-digit year: below 30 in this century, 30 and above in the last.
int64_t anio_completo(const Digitos& d) {
  // The number of digits written decides, not the value: 29 gives 2029 and 30 gives 1930, but 0029
  // stays the year 29.
  if (d.largo == 2) return d.valor < 30 ? 2000 + d.valor : 1900 + d.valor;
  return d.valor;
}

// The month number of an English month name (any ASCII case), or 0.
int64_t numero_mes(std::string_view nombre) {
  static constexpr std::array<std::string_view, 12> kCortos = {"jan", "feb", "mar", "apr", "may", "jun",
                                                               "jul", "aug", "sep", "oct", "nov", "dec"};
  static constexpr std::array<std::string_view, 12> kLargos = {"january",   "february", "march",    "april",
                                                               "may",       "june",     "july",     "august",
                                                               "september", "october",  "november", "december"};
  std::string n = ascii_minusculas(nombre);
  for (size_t i = 0; i < 12; ++i)
    if (n == kCortos[i] || n == kLargos[i]) return static_cast<int64_t>(i) + 1;
  return 0;
}

// 2024-01-05, 2024/1/5
std::optional<ParteFecha> anio_primero(std::string_view s) {
  auto a = leer_digitos(s, 4, 4);
  if (!a || a->resto.empty() || (a->resto[0] != '-' && a->resto[0] != '/')) return std::nullopt;
  // The second separator must repeat the first: 2024-1/5 is refused.
  char sep = a->resto[0];
  auto m = leer_digitos(a->resto.substr(1), 1, 2);
  if (!m || !m->resto.starts_with(sep)) return std::nullopt;
  auto d = leer_digitos(m->resto.substr(1), 1, 2);
  if (!d) return std::nullopt;
  return ParteFecha{a->valor, m->valor, d->valor, d->resto};
}

// 1/5/2024, 01/05/24
std::optional<ParteFecha> mes_primero(std::string_view s) {
  auto m = leer_digitos(s, 1, 2);
  if (!m || !m->resto.starts_with('/')) return std::nullopt;
  auto d = leer_digitos(m->resto.substr(1), 1, 2);
  if (!d || !d->resto.starts_with('/')) return std::nullopt;
  auto a = leer_digitos(d->resto.substr(1), 2, 4);
  // leer_digitos lets 2 to 4 digits through, so a three-digit year has to be turned away here.
  if (!a || a->largo == 3) return std::nullopt;
  return ParteFecha{anio_completo(*a), m->valor, d->valor, a->resto};
}

// 5-Jan-2024, 5 January 24
std::optional<ParteFecha> dia_con_mes(std::string_view s) {
  auto d = leer_digitos(s, 1, 2);
  if (!d || d->resto.empty() || (d->resto[0] != ' ' && d->resto[0] != '-')) return std::nullopt;
  char sep = d->resto[0];
  std::string_view r = d->resto.substr(1);
  size_t n = 0;
  while (n < r.size() && es_letra_ascii(r[n])) ++n;
  int64_t mes = numero_mes(r.substr(0, n));
  // The name must be followed by the same separator as the day, so "5-Jan 2024" is refused.
  if (!mes || n >= r.size() || r[n] != sep) return std::nullopt;
  auto a = leer_digitos(r.substr(n + 1), 2, 4);
  if (!a || a->largo == 3) return std::nullopt;
  return ParteFecha{anio_completo(*a), mes, d->valor, a->resto};
}

// 2000 and 2024 are leap years, 1900 is not.
bool bisiesto(int64_t a) { return a % 400 == 0 || (a % 4 == 0 && a % 100 != 0); }

bool calendario_valido(const ParteFecha& f) {
  static constexpr std::array<int64_t, 12> kDias = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked before it serves as an index into kDias.
  if (f.mes < 1 || f.mes > 12) return false;
  int64_t ultimo = kDias[static_cast<size_t>(f.mes - 1)] + (f.mes == 2 && bisiesto(f.anio) ? 1 : 0);
  return f.dia >= 1 && f.dia <= ultimo;
}

// The time after a date: seconds since midnight and the fraction; false when it is not one.
bool leer_hora(std::string_view s, FechaLeida& f) {
  // A date alone keeps 0 seconds and no fraction, so it equals the same date at 00:00.
  if (s.empty()) return true;
  if (s[0] != 'T' && s[0] != ' ') return false;
  s = recortar_blancos(s.substr(1));
  auto h = leer_digitos(s, 1, 2);
  if (!h || !h->resto.starts_with(':')) return false;
  auto m = leer_digitos(h->resto.substr(1), 2, 2);
  if (!m) return false;
  int64_t segundos = 0;
  std::string_view resto = m->resto;
  if (resto.starts_with(':')) {
    auto sg = leer_digitos(resto.substr(1), 2, 2);
    if (!sg) return false;
    segundos = sg->valor;
    resto = sg->resto;
    if (resto.starts_with('.')) {
      // The fraction may have any length because only `largo` is used; `valor` would be 0 beyond
      // 18 digits.
      auto fr = leer_digitos(resto.substr(1), 1, std::string_view::npos);
      if (!fr) return false;
      // The digits are kept as text without trailing zeros, so .50 and .5 compare equal. They are
      // stored before the later checks, so on failure `f` may be partly filled and the caller must
      // drop it.
      f.fraccion = std::string(quitar_ceros_finales(resto.substr(1, fr->largo)));
      resto = fr->resto;
    }
  }
  std::string sufijo = ascii_minusculas(recortar_blancos(resto));
  int64_t hora = h->valor;
  if (m->valor >= 60 || segundos >= 60) return false;
  if (sufijo.empty()) {
    if (hora >= 24) return false;
  } else if (sufijo == "am" || sufijo == "pm") {
    if (hora < 1 || hora > 12) return false;
    // On the 12-hour clock 12 am is hour 0 and 12 pm stays 12, while 3 pm becomes 15.
    if (sufijo == "am")
      hora = hora == 12 ? 0 : hora;
    else
      hora = hora == 12 ? 12 : hora + 12;
  } else {
    // Any other ending, such as a zone letter, makes the whole text not a date.
    return false;
  }
  // 3:05:09 PM gives 15 * 3600 + 5 * 60 + 9 = 54309.
  f.segundos = static_cast<int32_t>(hora * 3600 + m->valor * 60 + segundos);
  return true;
}

}  // namespace

std::optional<FechaLeida> normalizar_fecha(std::string_view texto) {
  std::string_view s = recortar_blancos(texto);
  // At most one reader can match: the first needs a run of four digits, the others one or two
  // followed by a slash, or by a space or hyphen. 13/1/2024 is therefore read as month 13 and
  // refused, not retried with the day first.
  std::optional<ParteFecha> p = anio_primero(s);
  if (!p) p = mes_primero(s);
  if (!p) p = dia_con_mes(s);
  if (!p || !calendario_valido(*p)) return std::nullopt;
  FechaLeida f;
  f.anio = static_cast<int32_t>(p->anio);
  f.mes = static_cast<int32_t>(p->mes);
  f.dia = static_cast<int32_t>(p->dia);
  if (!leer_hora(p->resto, f)) return std::nullopt;
  return f;
}

}  // namespace hk
