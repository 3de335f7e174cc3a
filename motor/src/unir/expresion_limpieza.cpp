/*
 * Builds the SQL text that turns raw key values into comparable ones; nothing is executed here.
 * expresion_limpieza turns null words into NULL and hands over to limpieza_tras_nulos, which wraps
 * the expression in one layer per active flag, so the order of its ifs is the order in which
 * values are changed. The compound key applies such a builder to each column and joins the
 * results.
 */
#include "unir/expresion_limpieza.h"

#include <algorithm>
#include <chrono>

namespace hk {

namespace {

// This order is not the one the SQL applies: there, dates and numbers come before decimals and
// zeros.
constexpr CausaLimpieza kTabla[] = {
    {"espacios", "there are extra spaces at the start or end", "Trim spaces", &Limpieza::espacios},
    {"mayusculas", "upper and lower case don't match", "Ignore case", &Limpieza::mayusculas},
    {"ceros", "one side has leading zeros", "Remove leading zeros", &Limpieza::ceros},
    {"decimales", "one side ends in “.0” (a number saved as a decimal)", "Remove “.0”", &Limpieza::decimales},
    {"fechas", "the dates are written in different formats", "Normalize dates", &Limpieza::fechas},
    {"numeros", "numbers have thousands separators or scientific notation (1.2E+09)", "Normalize numbers",
     &Limpieza::numeros},
};

// The patterns and format lists carry their own SQL quotes and are pasted into the expression as
// they stand.
constexpr std::string_view kAnioCorto = "'\\d{1,2}[/-](\\d{1,2}|[A-Za-z]{3})[/-]\\d{2}'";
// The first format that parses wins: 05/06/2026 becomes June 5 here and May 6 under kMesPrimero,
// while 25/12/2026 fails as month first and is still read by the later day-first format.
constexpr std::string_view kDiaPrimero = "'%d/%m/%Y', '%d-%m-%Y', '%m/%d/%Y', '%m-%d-%Y'";
constexpr std::string_view kMesPrimero = "'%m/%d/%Y', '%m-%d-%Y', '%d/%m/%Y', '%d-%m-%Y'";
constexpr std::string_view kOtrosFormatos = "'%Y-%m-%d', '%Y-%m-%d %H:%M:%S', '%Y/%m/%d', '%d-%b-%Y'";
constexpr std::string_view kAgrupado = "'[+-]?\\d{1,3}(,\\d{3})+(\\.\\d+)?'";
constexpr std::string_view kCientifico = "'[+-]?\\d+(\\.\\d+)?[eE][+-]?\\d+'";

const CausaLimpieza* buscar(std::string_view causa) {
  for (const auto& c : kTabla)
    if (c.causa == causa) return &c;
  return nullptr;
}

}  // namespace

std::span<const CausaLimpieza> tabla_limpiezas() { return kTabla; }

bool limpieza_tiene(const Limpieza& l, std::string_view causa) {
  const CausaLimpieza* c = buscar(causa);
  return c && l.*(c->bandera);
}

Limpieza limpieza_con(const Limpieza& l, std::string_view causa) {
  Limpieza r = l;
  if (const CausaLimpieza* c = buscar(causa)) r.*(c->bandera) = true;
  return r;
}

// The 26 also covers negative years, whose remainder would be negative.
int pivote_anio() {
  auto hoy = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  std::chrono::year_month_day ymd{hoy};
  if (!ymd.ok()) return 26;
  int anio = static_cast<int>(ymd.year());
  return anio < 0 ? 26 : anio % 100;
}

std::string expresion_limpieza(const Limpieza& l, std::string_view x, bool dia_primero) {
  std::string e = "CAST(" + std::string(x) + " AS VARCHAR)";
  e = "CASE WHEN upper(trim(" + e + ")) IN ('N/A', 'NULL', '-') THEN NULL ELSE " + e + " END";
  return limpieza_tras_nulos(l, e, dia_primero);
}

std::string limpieza_tras_nulos(const Limpieza& l, std::string e, bool dia_primero) {
  if (l.espacios) e = "trim(" + e + ")";
  if (l.mayusculas) e = "upper(" + e + ")";
  if (l.fechas) {
    const std::string& d = e;
    std::string t = "trim(" + d + ")";
    // The formats read the year with %Y, so two-digit years are widened first. With a pivot of 26,
    // 5/6/26 becomes 5/6/2026 and 5/6/27 becomes 5/6/1927.
    std::string c = "CASE WHEN regexp_full_match(" + t + ", " + std::string(kAnioCorto) + ") THEN left(" + t +
                    ", length(" + t + ") - 2) || CASE WHEN CAST(right(" + t + ", 2) AS INTEGER) > " +
                    std::to_string(pivote_anio()) + " THEN '19' ELSE '20' END || right(" + t + ", 2) ELSE " + t +
                    " END";
    // Text that parses as no date falls back to `d`, untrimmed. `d` refers to `e` itself, which is
    // safe to read because the whole right side is built before the assignment.
    e = "coalesce(strftime(try_strptime(" + c + ", [" + std::string(dia_primero ? kDiaPrimero : kMesPrimero) + ", " +
        std::string(kOtrosFormatos) + "]), '%Y-%m-%d'), " + d + ")";
  }
  if (l.numeros) {
    // TRY_CAST on both conversions: a number too large for a whole number keeps its own text.
    e = "CASE WHEN regexp_full_match(" + e + ", " + std::string(kAgrupado) + ") THEN replace(" + e +
        ", ',', '') WHEN regexp_full_match(" + e + ", " + std::string(kCientifico) +
        ") THEN coalesce(CAST(TRY_CAST(TRY_CAST(" + e + " AS DOUBLE) AS HUGEINT) AS VARCHAR), " + e + ") ELSE " + e +
        " END";
  }
  // Needs the separators gone and must precede the zero step: 001,234.00 is not a grouped number,
  // but 1,234.00 becomes 1234.00 and then 1234. 1.50 stays as it is.
  if (l.decimales) e = "regexp_replace(" + e + ", '\\.0+$', '')";
  // The digit after the zeros is kept, so 007 gives 7 and 000 gives 0, not an empty text.
  if (l.ceros) e = "regexp_replace(" + e + ", '^0+(\\d)', '\\1')";
  // An empty result becomes NULL, so blank keys do not match each other.
  return "NULLIF(" + e + ", '')";
}

std::string expresion_clave_compuesta(const Limpieza& l, std::span<const std::string> columnas,
                                      std::span<const bool> dia_primero) {
  return expresion_clave_compuesta(l, columnas, dia_primero, expresion_limpieza);
}

std::string expresion_clave_compuesta(const Limpieza& l, std::span<const std::string> columnas,
                                      std::span<const bool> dia_primero, ConstructorLimpieza limpiar) {
  size_t n = std::min(columnas.size(), dia_primero.size());
  std::vector<std::string> partes;
  partes.reserve(n);
  for (size_t i = 0; i < n; ++i) partes.push_back(limpiar(l, columnas[i], dia_primero[i]));
  // Without columns the key is a typed NULL, which equals nothing.
  if (partes.empty()) return "NULL::VARCHAR";
  if (partes.size() == 1) return partes[0];
  std::string nulos, unidas;
  for (size_t i = 0; i < partes.size(); ++i) {
    nulos += (i ? " OR " : "") + partes[i] + " IS NULL";
    // The separator keeps the parts apart: "ab" with "c" and "a" with "bc" would otherwise give
    // the same key.
    unidas += (i ? " || chr(31) || " : "") + partes[i];
  }
  return "CASE WHEN " + nulos + " THEN NULL ELSE " + unidas + " END";
}

}  // namespace hk
