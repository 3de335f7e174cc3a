#include "phi/conteos_phi.h"

#include "base/consultas.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "phi/patrones_nativos.h"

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

std::string completa(std::string_view p) { return "regexp_full_match(v, " + literal_sql(p) + ")"; }
std::string contenida(std::string_view p) { return "regexp_matches(v, " + literal_sql(p) + ")"; }

// The test of each pattern count, in the order of the members of ConteosPhi from `ssn` on, with
// the bit of the native prefilter that a value must carry to be able to pass it.
// For the fixed-shape patterns the bit is the whole test (`exacta`): the native matcher gives the
// same answer as the condition.
struct Prueba {
  std::string condicion;
  uint32_t candidato;
  bool exacta = false;
};
std::array<Prueba, 18> pruebas() {
  std::string tel_en_texto = "(^|[^\\d])" + std::string(kTelUs) + "($|[^\\d])";
  return {{
      {completa(kSsn), kCandSsn, true},
      {completa(kNueveDigitos), kCandNueveDigitos, true},
      {completa(kEmail), kCandEmail},
      {completa(kTelUs), kCandTelUs},
      {completa(kTel10), kCandTel10, true},
      {completa(kTelGeneral) + " AND length(regexp_replace(v, '\\D', '', 'g')) BETWEEN 7 AND 15", kCandTelGeneral},
      {completa(kUrlIp), kCandUrlIp},
      {completa(kZip), kCandZip, true},
      {completa(kFecha), kCandFecha},
      {completa(kSerial) + " AND TRY_CAST(v AS DOUBLE) BETWEEN 18264 AND 73051", kCandSerial, true},
      {"regexp_full_match(lower(v), " + literal_sql(kEdad) + ") AND TRY_CAST(regexp_extract(v, " +
           literal_sql(kNumero) + ") AS DOUBLE) <= 125",
       kCandEdad},
      {completa(kNombrePalabra), kCandNombrePalabra},
      {completa(kNombreVarias), kCandNombreVarias},
      {contenida(kSsnEnTexto), kCandSsnEnTexto},
      {contenida(tel_en_texto), kCandTelEnTexto},
      {contenida(kEmail), kCandEmailEnTexto},
      {contenida(kPista), kCandPista},
      {contenida(kTresPalabras), kCandTresPalabras},
  }};
}

// The twenty count expressions, in the order of the members of ConteosPhi.
std::array<std::string, 20> conteos() {
  std::array<std::string, 20> r{"count(*)", "count(DISTINCT v)"};
  auto p = pruebas();
  for (size_t i = 0; i < p.size(); ++i) r[i + 2] = "count_if(" + p[i].condicion + ")";
  return r;
}

std::string nulas() {
  std::string r;
  for (auto w : PALABRAS_NULAS) r += (r.empty() ? "" : ", ") + literal_sql(w);
  return r;
}

constexpr std::string_view kMuestra = " USING SAMPLE reservoir(200000 ROWS) REPEATABLE (42)";

std::string muestra(std::string_view tabla, std::string_view columna) {
  return "WITH b AS (SELECT trim(CAST(" + comillas(columna) + " AS VARCHAR)) AS v FROM " + comillas(tabla) +
         std::string(kMuestra) + "), ";
}

// The counts over the values of b, the null words and each pattern's test run only on the
// prefilter's candidates. With a `grupo` column, b holds the values of several columns, and the
// counts are taken for each value of that column, which comes first in each row.
std::string conteos_filtrados(std::string_view grupo = {}) {
  const std::string g = grupo.empty() ? std::string() : std::string(grupo) + ", ";
  std::string items = g + "count(*)::BIGINT, count(DISTINCT v)::BIGINT";
  for (const auto& p : pruebas())
    items += ", count_if(CASE WHEN (f & " + std::to_string(p.candidato) + ") <> 0 THEN " +
             (p.exacta ? std::string("true") : p.condicion) + " ELSE false END)::BIGINT";
  std::string sql = "x AS (SELECT " + g + "v, f FROM (SELECT " + g + "v, " + std::string(kFuncionCandidatosPhi) +
                    "(v) AS f FROM b WHERE v IS NOT NULL AND v <> '') WHERE CASE WHEN (f & " +
                    std::to_string(kCandNula) + ") <> 0 THEN lower(v) NOT IN (" + nulas() + ") ELSE true END) SELECT " +
                    items + ", coalesce(avg(length(v)), 0)::DOUBLE FROM x";
  if (!grupo.empty()) sql += " GROUP BY " + std::string(grupo);
  return sql;
}

// The tests of the counts over one value column `v`, filtered by `k`: the twenty-one items of
// one column in a statement that counts several columns at once.
std::string items_filtrados(const std::string& v, const std::string& f, const std::string& k) {
  std::string items =
      "count(*) FILTER (WHERE " + k + ")::BIGINT, count(DISTINCT " + v + ") FILTER (WHERE " + k + ")::BIGINT";
  for (const auto& p : pruebas()) {
    std::string c = p.exacta ? std::string("true") : p.condicion;
    // The tests are written over `v`; each occurrence of the column as a function argument is
    // renamed (no pattern contains the text "(v").
    for (size_t i = c.find("(v"); i != std::string::npos; i = c.find("(v", i + 1)) c.replace(i + 1, 1, v);
    items += ", count_if(CASE WHEN " + k + " AND (" + f + " & " + std::to_string(p.candidato) + ") <> 0 THEN " + c +
             " ELSE false END)::BIGINT";
  }
  return items + ", coalesce(avg(length(" + v + ")) FILTER (WHERE " + k + "), 0)::DOUBLE";
}

uint64_t no_negativo(std::optional<int64_t> n) { return n && *n > 0 ? static_cast<uint64_t>(*n) : 0; }

}  // namespace

std::string sql_muestra_phi(std::string_view tabla, std::string_view columna) {
  std::string items;
  for (const auto& e : conteos()) items += (items.empty() ? "(" : ", (") + e + ")::BIGINT";
  return muestra(tabla, columna) + "x AS (SELECT v FROM b WHERE v IS NOT NULL AND v <> '' AND lower(v) NOT IN (" +
         nulas() + ")) SELECT " + items + ", coalesce(avg(length(v)), 0)::DOUBLE FROM x";
}

std::string sql_conteos_phi(std::string_view tabla, std::string_view columna) {
  return muestra(tabla, columna) + conteos_filtrados();
}

std::string sql_filas_muestra_phi(std::string_view tabla, std::string_view filas) {
  return "CREATE TABLE " + comillas(filas) + " AS SELECT rowid AS fila FROM " + comillas(tabla) + std::string(kMuestra);
}

std::string sql_conteos_phi_en_filas(std::string_view tabla, std::string_view columna, std::string_view filas) {
  return "WITH b AS (SELECT trim(CAST(" + comillas(columna) + " AS VARCHAR)) AS v FROM " + comillas(tabla) +
         " WHERE rowid IN (SELECT fila FROM " + comillas(filas) + ")), " + conteos_filtrados();
}

std::string sql_conteos_phi_lote(std::string_view tabla, const std::vector<std::string>& columnas,
                                 std::string_view filas) {
  std::string b, y, x, items;
  for (size_t i = 0; i < columnas.size(); ++i) {
    const std::string n = std::to_string(i), v = "v" + n, f = "f" + n, k = "k" + n;
    const std::string coma = i == 0 ? "" : ", ";
    b += coma + "trim(CAST(" + comillas(columnas[i]) + " AS VARCHAR)) AS " + v;
    y += coma + v + ", " + std::string(kFuncionCandidatosPhi) + "(" + v + ") AS " + f;
    x += coma + v + ", " + f + ", (" + v + " IS NOT NULL AND " + v + " <> '' AND CASE WHEN (" + f + " & " +
         std::to_string(kCandNula) + ") <> 0 THEN lower(" + v + ") NOT IN (" + nulas() + ") ELSE true END) AS " + k;
    items += coma + items_filtrados(v, f, k);
  }
  return "WITH b AS (SELECT " + b + " FROM " + comillas(tabla) + " WHERE rowid IN (SELECT fila FROM " +
         comillas(filas) + ")), y AS (SELECT " + y + " FROM b), x AS (SELECT " + x + " FROM y) SELECT " + items +
         " FROM x";
}

std::string sql_conteos_phi_por_columna(std::string_view tabla, const std::vector<std::string>& columnas,
                                        std::string_view filas) {
  // Each column is only named in the list, so the statement grows by a few bytes a column and
  // the tests are written once whatever the number of columns.
  std::string lista;
  for (const auto& c : columnas) lista += (lista.empty() ? "" : ", ") + ("CAST(" + comillas(c) + " AS VARCHAR)");
  return "WITH b AS (SELECT __i, trim(__c) AS v FROM (SELECT unnest(range(" + std::to_string(columnas.size()) +
         ")) AS __i, unnest([" + lista + "]) AS __c FROM " + comillas(tabla) + " WHERE rowid IN (SELECT fila FROM " +
         comillas(filas) + "))), " + conteos_filtrados("__i");
}

namespace {

// Reads the twenty-one values of one column's counts from the current row, from column `base` on.
Resultado<ConteosPhi> leer_fila_conteos(Cursor& c, size_t base) {
  ConteosPhi r;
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
    auto x = engine_row_get_opt_i64(c, base + i);
    if (!x) return x.fallo();
    *destinos[i] = no_negativo(*x);
  }
  if (!c.es_nulo(base + 20)) {
    auto m = engine_row_get_f64(c, base + 20);
    if (!m) return m.fallo();
    r.largo_medio = *m;
  }
  return r;
}

}  // namespace

Resultado<ConteosPhi> leer_conteos_phi(duckdb_connection con, const std::string& sql) {
  auto c = primera_fila(con, sql);
  if (!c) return c.fallo();
  if (!*c) return ConteosPhi{};
  return leer_fila_conteos(**c, 0);
}

Resultado<std::vector<ConteosPhi>> leer_conteos_phi_lote(duckdb_connection con, const std::string& sql,
                                                         size_t columnas) {
  auto c = primera_fila(con, sql);
  if (!c) return c.fallo();
  std::vector<ConteosPhi> r(columnas);
  if (!*c) return r;
  for (size_t i = 0; i < columnas; ++i) {
    auto u = leer_fila_conteos(**c, i * 21);
    if (!u) return u.fallo();
    r[i] = *u;
  }
  return r;
}

Resultado<std::vector<ConteosPhi>> leer_conteos_phi_por_columna(duckdb_connection con, const std::string& sql,
                                                                size_t columnas) {
  auto st = engine_prepare(con, sql);
  if (!st) return st.fallo();
  auto c = engine_query(*st);
  if (!c) return c.fallo();
  std::vector<ConteosPhi> r(columnas);
  for (;;) {
    auto hay = engine_rows_next(*c);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    auto i = engine_row_get_i64(*c, 0);
    if (!i) return i.fallo();
    if (*i < 0 || static_cast<uint64_t>(*i) >= columnas) return fallo("the count query answered an unknown column");
    auto u = leer_fila_conteos(*c, 1);
    if (!u) return u.fallo();
    r[static_cast<size_t>(*i)] = *u;
  }
  return r;
}

Resultado<ConteosPhi> contar_muestra_phi(duckdb_connection con, std::string_view tabla, std::string_view columna) {
  return leer_conteos_phi(con, sql_conteos_phi(tabla, columna));
}

}  // namespace hk
