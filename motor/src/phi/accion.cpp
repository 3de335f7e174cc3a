#include "phi/accion.h"

#include <chrono>

#include "base/plantilla_sql.h"
#include "base/sql_texto.h"
#include "base/unicode.h"
#include "phi/acciones_nativas.h"

namespace hk {

namespace {

constexpr std::string_view kMascara =
    R"~(CASE WHEN $T IS NULL THEN NULL WHEN length($T) <= 4 THEN repeat('•', length($T)) WHEN length($T) <= 8 THEN repeat('•', length($T) - 2) || right($T, 2) ELSE repeat('•', length($T) - 4) || right($T, 4) END)~";

constexpr std::string_view kCodigo =
    R"~(CASE WHEN {0} IS NULL THEN NULL ELSE 'ID-' || upper(left(sha256(CAST({1} AS VARCHAR) || {0}), {2})) END)~";

constexpr std::string_view kZipSinDecimales = R"~(regexp_replace($T, '\.0+$', ''))~";
constexpr std::string_view kZipNucleo =
    R"~((CASE WHEN regexp_full_match({0}, '\d{5}(-?\d{4})?') THEN left({0}, 3) WHEN regexp_full_match({0}, '\d{3,4}(-\d{4})?') THEN left(lpad(split_part({0}, '-', 1), 5, '0'), 3) END))~";
constexpr std::array<std::string_view, 17> kPrefijosZipVacios{"036", "059", "063", "102", "203", "556",
                                                              "692", "790", "821", "823", "830", "831",
                                                              "878", "879", "884", "890", "893"};
constexpr std::string_view kZip = R"~(CASE WHEN {0} IN ({1}) THEN '000' ELSE {0} END)~";

constexpr std::string_view kEdadNumero =
    R"~(TRY_CAST(regexp_extract($T, '(?i)^(\d+(?:\.\d+)?)\s*(?:\+|years?(?: old)?|yrs?\.?|y/?o|y\.?|años?|a\.?)?$', 1) AS DOUBLE))~";
// The largest number written anywhere in the text, a decimal comma read as a point: an age
// of 90 or more hides in "92,5", "95-year-old", "age 95", "~95", ">90" or "90-95" too.
constexpr std::string_view kEdadMayorNumero =
    R"~(list_max(list_transform(regexp_extract_all($T, '\d+(?:[.,]\d+)?'), lambda x: TRY_CAST(replace(x, ',', '.') AS DOUBLE))))~";
constexpr std::string_view kEdadPrueba = R"~(TRY_CAST($T AS DOUBLE) >= 90 OR {} >= 90 OR {} >= 90)~";
// Digits of any script count as the ASCII digits of the same value: when the text holds any
// beyond ASCII, it is tested again with them written in ASCII. (The lambda takes the text and
// its ASCII form as a pair, so that no column is named inside it.)
constexpr std::string_view kEdadCifras = R"~(translate($T, {}, {}))~";
constexpr std::string_view kEdad =
    R"~(CASE WHEN {0} THEN '90+' WHEN list_transform([[$T, {1}]], lambda hk_u: hk_u[2] <> hk_u[1] AND ({2}))[1] THEN '90+' ELSE $T END)~";

constexpr std::string_view kFormatos2 =
    R"~(['%m/%d/%y', '%m/%d/%y %H:%M', '%m/%d/%y %I:%M %p', '%d/%m/%y', '%m-%d-%y', '%d-%m-%y', '%d.%m.%y', '%d-%b-%y'])~";
constexpr std::string_view kFormatos4 =
    R"~(['%Y-%m-%d', '%Y-%m-%d %H:%M:%S', '%Y-%m-%dT%H:%M:%S', '%Y-%m-%d %H:%M', '%Y-%m-%dT%H:%M', '%Y/%m/%d', '%Y/%m/%d %H:%M:%S', '%m/%d/%Y', '%m/%d/%Y %H:%M', '%m/%d/%Y %H:%M:%S', '%m/%d/%Y %I:%M %p', '%m/%d/%Y %I:%M:%S %p', '%d/%m/%Y', '%m-%d-%Y', '%d-%m-%Y', '%d.%m.%Y', '%d-%b-%Y', '%d %b %Y', '%d %B %Y', '%b %d, %Y', '%B %d, %Y', '%b %d %Y', '%m/%Y', '%Y-%m'])~";
constexpr std::string_view kAnio2 = R"~(year(try_strptime($T, {})) % 100)~";
constexpr std::string_view kAnioPivote =
    R"~((CASE WHEN 2000 + ({0}) > year(current_date) THEN 1900 + ({0}) ELSE 2000 + ({0}) END)::VARCHAR)~";
constexpr std::string_view kPieza =
    R"~(CASE WHEN regexp_matches($T, '$P') AND TRY_CAST(regexp_extract($T, '$P', 1) AS INTEGER) BETWEEN 1800 AND year(current_date) + 100 THEN regexp_extract($T, '$P', 1) END)~";
constexpr std::array<std::string_view, 3> kPatronesAnio{
    R"~(^(\d{4})[-/.]\d{1,2}([-/.T ]|$))~",
    R"~(^\d{1,2}[-/.]\d{1,2}[-/.](\d{4})([ T]|$))~",
    R"~((?i)^\d{1,2} de [a-záéíóúñ]+ (?:de |del )?(\d{4})$)~",
};
constexpr std::string_view kAnio =
    R"~(CASE WHEN $T IS NULL THEN NULL WHEN regexp_full_match($T, '\d+(\.\d+)?') THEN CASE WHEN regexp_full_match($T, '\d{4}') AND TRY_CAST($T AS INTEGER) BETWEEN 1800 AND year(current_date) + 100 THEN $T WHEN regexp_full_match($T, '\d{8}') AND year(try_strptime($T, '%Y%m%d')) BETWEEN 1800 AND year(current_date) + 100 THEN strftime(try_strptime($T, '%Y%m%d'), '%Y') WHEN TRY_CAST($T AS DOUBLE) >= 1 AND TRY_CAST($T AS DOUBLE) < 2958466 THEN strftime(DATE '1899-12-30' + TRY_CAST(least(greatest(floor(TRY_CAST($T AS DOUBLE)), 0), 2958465) AS INTEGER), '%Y') END WHEN regexp_matches($T, '\d{4}') THEN coalesce(strftime(try_strptime($T, {0}), '%Y'), {1}) WHEN try_strptime($T, {2}) IS NOT NULL THEN {3} END)~";

constexpr std::string_view kAnioNacimiento =
    R"~((CASE WHEN TRY_CAST(({0}) AS INTEGER) <= {1} THEN '{1} or earlier' ELSE ({0}) END))~";

// The current year written into a fixed template (never into filled text).
std::string con_anio(std::string_view plantilla, int anio) {
  return reemplazar_todo(plantilla, "year(current_date)", std::to_string(anio));
}

}  // namespace

int anio_actual_utc() {
  auto dias = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(dias).year());
}

std::string expresion_anio(std::string_view t, int anio) {
  std::string dos = rellenar(kAnio2, {kFormatos2}, t);
  std::string pivote = rellenar(con_anio(kAnioPivote, anio), {dos});
  std::string pieza = con_anio(kPieza, anio);
  std::string piezas;
  for (size_t i = 0; i < kPatronesAnio.size(); ++i) {
    if (i) piezas += ", ";
    piezas += rellenar(pieza, {}, t, kPatronesAnio[i]);
  }
  return rellenar(con_anio(kAnio, anio), {kFormatos4, piezas, kFormatos2, pivote}, t);
}

namespace {

// The SQL form of an action that works on the trimmed value, over the trimmed value `t`.
std::string sql_sobre_recortado(Accion a, std::string_view t, int anio) {
  switch (a) {
    case Accion::keep:
    case Accion::remove: break;
    case Accion::mask: return rellenar(kMascara, {}, t);
    case Accion::code: return rellenar(kCodigo, {t, kParametroSalSql, "16"});
    case Accion::year: return expresion_anio(t, anio);
    case Accion::zip3: {
      std::string r = rellenar(kZipSinDecimales, {}, t);
      std::string nucleo = rellenar(kZipNucleo, {r});
      std::string lista;
      for (size_t i = 0; i < kPrefijosZipVacios.size(); ++i) {
        if (i) lista += ", ";
        lista += rellenar("'{}'", {kPrefijosZipVacios[i]});
      }
      return rellenar(kZip, {nucleo, lista});
    }
    case Accion::age90: {
      auto prueba = [](std::string_view texto) {
        return rellenar(kEdadPrueba, {rellenar(kEdadNumero, {}, texto), rellenar(kEdadMayorNumero, {}, texto)}, texto);
      };
      const CifrasUnicode& cifras = cifras_unicode();
      std::string en_ascii = rellenar(kEdadCifras, {literal_sql(cifras.cifras), literal_sql(cifras.valores)}, t);
      return rellenar(kEdad, {prueba(t), en_ascii, prueba("hk_u[2]")}, t);
    }
    case Accion::birthyear: {
      std::string anio_nac = expresion_anio(t, anio);
      return rellenar(kAnioNacimiento, {anio_nac, std::to_string(anio - 90)});
    }
  }
  return {};
}

std::string texto_de_columna(std::string_view c) { return rellenar("CAST({} AS VARCHAR)", {c}); }
std::string recortado_de_columna(std::string_view c) { return rellenar("NULLIF(trim({}), '')", {texto_de_columna(c)}); }

// The same answers as the SQL form over the column, with the trimmed value (and, for a birth
// year, the year) worked out once and handed to a lambda: the expression has far fewer parts
// for the database to set up each time the query runs.
std::string sql_compacta(Accion a, std::string_view c, int anio) {
  std::string cuerpo = a == Accion::birthyear
                           ? "list_transform([" + expresion_anio("hk_t", anio) +
                                 "], lambda hk_y: " + rellenar(kAnioNacimiento, {"hk_y", std::to_string(anio - 90)}) +
                                 ")[1]"
                           : sql_sobre_recortado(a, "hk_t", anio);
  return "list_transform([" + recortado_de_columna(c) + "], lambda hk_t: " + cuerpo + ")[1]";
}

}  // namespace

std::optional<std::string> expresion_accion_sql(Accion a, std::string_view c, int anio) {
  if (a == Accion::keep) return texto_de_columna(c);
  if (a == Accion::remove) return std::nullopt;
  return sql_sobre_recortado(a, recortado_de_columna(c), anio);
}

std::optional<std::string> expresion_accion_sql_compacta(Accion a, std::string_view c, int anio) {
  if (a == Accion::keep || a == Accion::remove) return expresion_accion_sql(a, c, anio);
  return sql_compacta(a, c, anio);
}

namespace {

// The native function of the action and its arguments after the trimmed value.
struct LlamadaNativa {
  std::string_view funcion;
  std::string extra;
};

std::optional<LlamadaNativa> llamada_nativa(Accion a, int anio) {
  switch (a) {
    case Accion::keep:
    case Accion::remove: return std::nullopt;
    case Accion::mask: return LlamadaNativa{kFuncionMascara, ""};
    case Accion::code: return LlamadaNativa{kFuncionCodigo, ", " + std::string(kParametroSalSql)};
    case Accion::year: return LlamadaNativa{kFuncionAnio, ", " + std::to_string(anio)};
    case Accion::zip3: return LlamadaNativa{kFuncionZip3, ""};
    case Accion::age90: return LlamadaNativa{kFuncionEdad90, ""};
    case Accion::birthyear: return LlamadaNativa{kFuncionAnioNacimiento, ", " + std::to_string(anio)};
  }
  return std::nullopt;
}

std::string llamada(const LlamadaNativa& n, std::string_view c) {
  return std::string(n.funcion) + "(trim(CAST(" + std::string(c) + " AS VARCHAR))" + n.extra + ")";
}

}  // namespace

std::optional<std::string> expresion_accion(Accion a, std::string_view c, int anio) {
  auto n = llamada_nativa(a, anio);
  if (!n) return expresion_accion_sql(a, c, anio);
  // The native function answers every value for "zip3". The SQL form's list of prefixes
  // would be read as a join that works out the code of every row, even of rows whose answer
  // is already known, so it is never written beside the native function.
  if (a == Accion::zip3) return std::string(kFuncionVacioNulo) + "(" + llamada(*n, c) + ")";
  // The native function answers the values it knows; the SQL form, in its compact writing,
  // answers the others.
  return std::string(kFuncionVacioNulo) + "(coalesce(" + llamada(*n, c) + ", " +
         *expresion_accion_sql_compacta(a, c, anio) + "))";
}

std::optional<std::string> expresion_accion(Accion a, std::string_view c) {
  return expresion_accion(a, c, anio_actual_utc());
}

}  // namespace hk
