#include "phi/conteos_phi.h"

#include "base/motor_sql.h"
#include "base/sql_texto.h"

namespace hk {

namespace {

// The value patterns. In the name patterns ’ is U+2019; the apostrophe is doubled when the
// pattern is written as an SQL literal.
constexpr std::string_view kSsn = R"(\d{3}-\d{2}-\d{4})";
constexpr std::string_view kNueveDigitos = R"(\d{9}(\.0+)?)";
constexpr std::string_view kEmail = R"([^@\s]+@[^@\s]+\.[A-Za-z]{2,})";
constexpr std::string_view kTelUs = R"((\+?1[-. ]?)?\(?\d{3}\)?[-. ]?\d{3}[-. ]\d{4})";
constexpr std::string_view kTel10 = R"((\+?1)?[2-9]\d{2}[2-9]\d{6}(\.0+)?)";
constexpr std::string_view kTelGeneral = R"([+(]?\d[\d\s().+-]{5,}\d(\.0)?)";
constexpr std::string_view kUrlIp = R"((https?://|www\.)\S+|\d{1,3}(\.\d{1,3}){3})";
constexpr std::string_view kZip = R"(\d{5}(-\d{4})?)";
constexpr std::string_view kFecha = R"(\d{4}[-/]\d{1,2}[-/]\d{1,2}([ T]\d{1,2}:\d{2}(:\d{2}(\.\d+)?)?)?)"
                                    R"(|\d{1,2}/\d{1,2}/\d{2}(\d{2})?( \d{1,2}:\d{2}(:\d{2})?( ?[AaPp][Mm])?)?)"
                                    R"(|\d{1,2}-\d{1,2}-\d{4})"
                                    R"(|\d{1,2}[- ][A-Za-z]{3,9}\.?[- ,]+\d{2}(\d{2})?)"
                                    R"(|[A-Za-z]{3,9}\.? \d{1,2},? \d{4})";
constexpr std::string_view kSerial = R"(\d{5}(\.0+)?)";
constexpr std::string_view kEdad = R"(\d{1,3}(\.\d+)?\s*\+?\s*(years?|yrs?\.?|yo|y/o|y\.o\.|años|anos|a\.?)?(\s*old)?)";
constexpr std::string_view kNumero = R"(\d+(\.\d+)?)";
constexpr std::string_view kNombrePalabra = "\\p{L}[\\p{L}\u2019'-]+";
constexpr std::string_view kNombreVarias = "\\p{L}[\\p{L}\u2019'.-]*,?(\\s+\\p{L}[\\p{L}\u2019'.-]*,?){1,4}";
constexpr std::string_view kSsnEnTexto = R"((^|[^\d])\d{3}-\d{2}-\d{4}($|[^\d]))";
constexpr std::string_view kPista =
    R"((^|[^\p{L}])([Ss]poke (with|to)|[Tt]alked (to|with)|[Mm]et with|[Hh]abl[óo] con|[Ll]lam[óo] a|[Mm]rs?\.?|[Mm]s\.?|[Ss]ra?\.)\s+\p{Lu}\p{Ll}+)";
constexpr std::string_view kTresPalabras = R"(\S+\s+\S+\s+\S+)";

std::string completa(std::string_view p) { return "count_if(regexp_full_match(v, " + literal_sql(p) + "))"; }
std::string contenida(std::string_view p) { return "count_if(regexp_matches(v, " + literal_sql(p) + "))"; }

// The twenty count expressions, in the order of the members of ConteosPhi.
std::array<std::string, 20> conteos() {
  std::string tel_en_texto = "(^|[^\\d])" + std::string(kTelUs) + "($|[^\\d])";
  return {
      "count(*)",
      "count(DISTINCT v)",
      completa(kSsn),
      completa(kNueveDigitos),
      completa(kEmail),
      completa(kTelUs),
      completa(kTel10),
      "count_if(regexp_full_match(v, " + literal_sql(kTelGeneral) +
          ") AND length(regexp_replace(v, '\\D', '', 'g')) BETWEEN 7 AND 15)",
      completa(kUrlIp),
      completa(kZip),
      completa(kFecha),
      "count_if(regexp_full_match(v, " + literal_sql(kSerial) + ") AND TRY_CAST(v AS DOUBLE) BETWEEN 18264 AND 73051)",
      "count_if(regexp_full_match(lower(v), " + literal_sql(kEdad) + ") AND TRY_CAST(regexp_extract(v, " +
          literal_sql(kNumero) + ") AS DOUBLE) <= 125)",
      completa(kNombrePalabra),
      completa(kNombreVarias),
      contenida(kSsnEnTexto),
      contenida(tel_en_texto),
      contenida(kEmail),
      contenida(kPista),
      contenida(kTresPalabras),
  };
}

uint64_t no_negativo(std::optional<int64_t> n) { return n && *n > 0 ? static_cast<uint64_t>(*n) : 0; }

}  // namespace

std::string sql_muestra_phi(std::string_view tabla, std::string_view columna) {
  std::string nulas;
  for (auto w : PALABRAS_NULAS) nulas += (nulas.empty() ? "" : ", ") + literal_sql(w);
  std::string items;
  for (const auto& e : conteos()) items += (items.empty() ? "(" : ", (") + e + ")::BIGINT";
  return "WITH b AS (SELECT trim(CAST(" + comillas(columna) + " AS VARCHAR)) AS v FROM " + comillas(tabla) +
         " USING SAMPLE reservoir(200000 ROWS) REPEATABLE (42)), x AS (SELECT v FROM b WHERE v IS NOT NULL AND "
         "v <> '' AND lower(v) NOT IN (" +
         nulas + ")) SELECT " + items + ", coalesce(avg(length(v)), 0)::DOUBLE FROM x";
}

Resultado<ConteosPhi> contar_muestra_phi(duckdb_connection con, std::string_view tabla, std::string_view columna) {
  auto st = engine_prepare(con, sql_muestra_phi(tabla, columna));
  if (!st) return st.fallo();
  auto c = engine_query(*st);
  if (!c) return c.fallo();
  auto hay = engine_rows_next(*c);
  if (!hay) return hay.fallo();
  ConteosPhi r;
  if (!*hay) return r;
  uint64_t* destinos[] = {&r.total,
                          &r.distintos,
                          &r.ssn,
                          &r.nueve_digitos,
                          &r.email,
                          &r.tel_us,
                          &r.tel_10,
                          &r.tel_general,
                          &r.url_ip,
                          &r.zip,
                          &r.fecha,
                          &r.serial_excel,
                          &r.edad,
                          &r.nombre_palabra,
                          &r.nombre_varias,
                          &r.ssn_en_texto,
                          &r.tel_en_texto,
                          &r.email_en_texto,
                          &r.nombre_tras_pista,
                          &r.tres_palabras};
  for (size_t i = 0; i < std::size(destinos); ++i) {
    auto x = engine_row_get_opt_i64(*c, i);
    if (!x) return x.fallo();
    *destinos[i] = no_negativo(*x);
  }
  if (!c->es_nulo(20)) {
    auto m = engine_row_get_f64(*c, 20);
    if (!m) return m.fallo();
    r.largo_medio = *m;
  }
  return r;
}

}  // namespace hk
