/*
 * Turns one cell into the text an all-text table stores. escribir_celda clears the target, then
 * picks a writer by the cell's type; the writers in the unnamed namespace append to it and keep no
 * state. Dates and durations are scaled to whole milliseconds before they are split, so the parts
 * come from integer arithmetic. A false result means NULL, and celda_a_texto turns it into an
 * absent value, which celdas_a_texto keeps in its place in the row.
 */
#include "leer/celdas_a_texto.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace hk {

namespace {

constexpr int64_t kMsPorDia = 86'400'000;

// x rounded to the nearest whole number, halves away from zero, held in 64 bits (counts above
// the largest value are taken as it; NaN gives nothing).
std::optional<int64_t> redondear_i64(double x) {
  if (std::isnan(x)) return std::nullopt;
  double r = std::round(x);
  // The largest int64_t has no exact double, so the test is against 2^63 itself; casting a value
  // that large would be undefined. -2^63 is exact and still fits, hence the strict comparison
  // below.
  if (r >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

void agregar_entero(std::string& d, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  d.append(buf, r.ptr);
}

// v must lie in 0 to 99: the tens are written as a single character, so 100 would give a character
// that is no digit.
void agregar_dos(std::string& d, int64_t v) {
  d.push_back(static_cast<char>('0' + v / 10));
  d.push_back(static_cast<char>('0' + v % 10));
}

// Years this program writes dates for; moments outside give NULL.
constexpr int64_t kAnioMinimo = -262143;
constexpr int64_t kAnioMaximo = 262142;

// Days since 1970-01-01 to year, month and day of the proleptic Gregorian calendar.
void civil_de_dias(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  // Counts from 0000-03-01, so that a leap day falls at the end of its year. Day 0 becomes 719468,
  // which is era 4, day 135080 of the era, year 369 of it and day 306 of that year: 1970-01-01
  // once the year is moved on.
  z += 719468;
  // Division truncates towards zero, so negative days are shifted first to get the floor; doe then
  // stays within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year that began before them.
  if (m <= 2) ++y;
}

// 1899-12-30 as days since 1970-01-01.
constexpr int64_t kDiaCero = -25569;

// Milliseconds are dropped, not rounded; the argument must be within one day, from 0 to 86399999.
void agregar_hora(std::string& d, int64_t ms_del_dia) {
  int64_t s = ms_del_dia / 1000;
  agregar_dos(d, s / 3600);
  d.push_back(':');
  agregar_dos(d, s / 60 % 60);
  d.push_back(':');
  agregar_dos(d, s % 60);
}

bool escribir_momento(double v, bool de_1904, std::string& d) {
  // Serials of the 1904 system are moved onto the 1900 scale, 1462 days on.
  double w = de_1904 ? v + 1462 : v;
  // Below 60 the serials run one day behind kDiaCero: 1.5 becomes 2.5, which gives 1900-01-01
  // 12:00:00. Serials 59 and 60 therefore both give 1900-02-28.
  if (w < 60) w += 1;
  auto ms = redondear_i64(w * static_cast<double>(kMsPorDia));
  // The smallest value is what redondear_i64 gives for anything too far below range, so it is
  // refused along with NaN.
  if (!ms || *ms == std::numeric_limits<int64_t>::min()) return false;
  int64_t dias = *ms / kMsPorDia;
  int64_t resto = *ms % kMsPorDia;
  // Makes the remainder a time of day counted forward from midnight: -1.25 becomes -0.25 above, so
  // day 0 with -21600000 ms turns into day -1 at 18:00:00.
  if (resto < 0) {
    resto += kMsPorDia;
    --dias;
  }
  // Tests the serial as given, not the shifted w, so 0.5 is the bare time 12:00:00 in both date
  // systems.
  if (v >= 0 && v < 1) {
    agregar_hora(d, resto);
    return true;
  }
  int64_t anio, mes, dia;
  civil_de_dias(dias + kDiaCero, anio, mes, dia);
  if (anio < kAnioMinimo || anio > kAnioMaximo) return false;
  // agregar_dos takes two digits at a time, so years outside 0 to 9999 go through snprintf
  // instead.
  if (anio >= 0 && anio <= 9999) {
    agregar_dos(d, anio / 100);
    agregar_dos(d, anio % 100);
    d.push_back('-');
    agregar_dos(d, mes);
    d.push_back('-');
    agregar_dos(d, dia);
  } else {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(anio),
                          static_cast<long long>(mes), static_cast<long long>(dia));
    d.append(buf, static_cast<size_t>(n));
  }
  if (resto != 0) {
    d.push_back(' ');
    agregar_hora(d, resto);
  }
  return true;
}

// Hours are not wrapped at 24: 1.5 days is 129600 seconds and gives 36:00:00. The sign is taken
// from whole seconds, so a negative duration of less than one second gets none.
bool escribir_duracion(double v, std::string& d) {
  auto ms = redondear_i64(v * static_cast<double>(kMsPorDia));
  if (!ms || *ms == std::numeric_limits<int64_t>::min()) return false;
  int64_t s = *ms / 1000;
  if (s < 0) d.push_back('-');
  uint64_t m = s < 0 ? static_cast<uint64_t>(-s) : static_cast<uint64_t>(s);
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, m / 3600);
  d.append(buf, r.ptr);
  d.push_back(':');
  agregar_dos(d, static_cast<int64_t>(m / 60 % 60));
  d.push_back(':');
  agregar_dos(d, static_cast<int64_t>(m % 60));
  return true;
}

const char* texto_error(ErrorCelda e) {
  switch (e) {
    case ErrorCelda::div0: return "#DIV/0!";
    case ErrorCelda::na: return "#N/A";
    case ErrorCelda::nombre: return "#NAME?";
    case ErrorCelda::nulo: return "#NULL!";
    case ErrorCelda::num: return "#NUM!";
    case ErrorCelda::ref: return "#REF!";
    case ErrorCelda::valor: return "#VALUE!";
    case ErrorCelda::datos: return "#DATA!";
  }
  return "#N/A";
}

}  // namespace

void escribir_numero(double v, std::string& d) {
  // Below 1e15 the cast to int64_t is exact; negative zero comes out as 0.
  if (v == std::trunc(v) && std::fabs(v) < 1e15) {
    agregar_entero(d, static_cast<int64_t>(v));
    return;
  }
  // The shortest digits that read back as the same double, then written out in positional
  // notation (the fixed form of to_chars would give the exact binary value of large numbers:
  // 99999999999999991611392 for 1e23).
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  auto e_pos = t.find('e');
  if (r.ec != std::errc() || e_pos == std::string_view::npos) {  // not finite
    d.append(t);
    return;
  }
  std::string_view mantisa = t.substr(0, e_pos);
  if (!mantisa.empty() && mantisa.front() == '-') {
    d.push_back('-');
    mantisa.remove_prefix(1);
  }
  std::string cifras;
  for (char c : mantisa)
    if (c != '.') cifras.push_back(c);
  int exp = 0;
  std::string_view te = t.substr(e_pos + 1);
  // from_chars does not accept a leading plus sign, though it does accept a minus.
  if (!te.empty() && te.front() == '+') te.remove_prefix(1);
  std::from_chars(te.data(), te.data() + te.size(), exp);
  const int n = static_cast<int>(cifras.size());
  // The exponent says where the point falls among the n digits. 1e+23 is one digit and 23 zeros;
  // 1.2345e+03 is cut after four digits to give 1234.5; 1.2e-04 needs three zeros after the point
  // and gives 0.00012.
  if (exp >= n - 1) {
    d.append(cifras);
    d.append(static_cast<size_t>(exp - (n - 1)), '0');
  } else if (exp >= 0) {
    d.append(cifras, 0, static_cast<size_t>(exp + 1));
    d.push_back('.');
    d.append(cifras, static_cast<size_t>(exp + 1));
  } else {
    d.append("0.");
    d.append(static_cast<size_t>(-exp - 1), '0');
    d.append(cifras);
  }
}

bool escribir_celda(const Celda& c, std::string& d) {
  d.clear();
  switch (c.tipo) {
    case Celda::Tipo::vacia: return false;
    case Celda::Tipo::entero: agregar_entero(d, c.entero); return true;
    case Celda::Tipo::numero: escribir_numero(c.numero, d); return true;
    case Celda::Tipo::texto:
    case Celda::Tipo::texto_fecha_iso:
    case Celda::Tipo::texto_duracion_iso: d = c.texto; return true;
    case Celda::Tipo::booleano: d = c.booleano ? "TRUE" : "FALSE"; return true;
    case Celda::Tipo::fecha_hora:
      return c.duracion ? escribir_duracion(c.numero, d) : escribir_momento(c.numero, c.de_1904, d);
    case Celda::Tipo::error: d = texto_error(c.error); return true;
  }
  return false;
}

std::optional<std::string> celda_a_texto(const Celda& celda) {
  std::string t;
  if (!escribir_celda(celda, t)) return std::nullopt;
  return t;
}

std::vector<std::optional<std::string>> celdas_a_texto(const FilaCeldas& fila) {
  std::vector<std::optional<std::string>> r;
  r.reserve(fila.size());
  for (const auto& c : fila) r.push_back(celda_a_texto(c));
  return r;
}

}  // namespace hk
