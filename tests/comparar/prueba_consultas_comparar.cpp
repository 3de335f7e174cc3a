/*
 * Checks the SQL pieces from which a comparison is built. The key macro is created in a real
 * session and run on sample values beside a reference macro, so it must exist before the queries
 * that call it. The expressions for keys and values are compared as text, without a database.
 */
#include <gtest/gtest.h>

#include "comparar/consultas_comparar.h"
#include "unir/apoyo_union.h"

namespace hk {
namespace {

using prueba::Celda;

// The key macro against the plain form that reads the number's text through a subquery: both
// give the same key for every value.
TEST(ConsultasComparar, LaMacroDeClaveDaLaFormaCanonica) {
  Sesion s = prueba::nueva_sesion();
  prueba::ejecutar(s, std::string(sql_macro_clave()));
  // Commas and plus signs go first, then trailing zeros, but only when there is a point: 1,000.50
  // gives 1000.50 and then 1000.5, while 100 keeps its zeros. Text outside the number pattern,
  // such as 007, comes back unchanged.
  prueba::ejecutar(s, R"(
CREATE TEMP MACRO clave_de_referencia(k) AS (CASE
  WHEN regexp_full_match(k, '[-+]?(\d{1,3}(,\d{3})+|0|[1-9]\d*)(\.\d+)?')
    THEN (SELECT CASE WHEN x = '-0' THEN '0' ELSE x END FROM (SELECT
           CASE WHEN contains(s, '.') THEN rtrim(rtrim(s, '0'), '.') ELSE s END AS x
           FROM (SELECT regexp_replace(k, '[,+]', '', 'g') AS s)))
  ELSE k
END);)");
  const std::pair<Celda, Celda> casos[] = {
      {"1,000.50", "1000.5"}, {"1000.5", "1000.5"}, {"+5", "5"},      {"-0", "0"},     {"-0.00", "0"},
      {"+0.0", "0"},          {"10.0", "10"},       {"100", "100"},   {"0.50", "0.5"}, {"-1,234", "-1234"},
      {"007", "007"},         {".5", ".5"},         {"1,23", "1,23"}, {"abc", "abc"},  {"1e3", "1e3"},
      {"-0,000", "-0000"},    {"+-1", "+-1"},       {"12.", "12."},   {"", ""},        {std::nullopt, std::nullopt},
  };
  for (const auto& [k, esperado] : casos) {
    std::string v = k ? literal_sql(*k) : "NULL";
    auto st =
        engine_prepare(s.conexion(), "SELECT qm_clave(" + v + "::VARCHAR), clave_de_referencia(" + v + "::VARCHAR)");
    ASSERT_TRUE(st.ok()) << st.error();
    auto c = engine_query(*st);
    ASSERT_TRUE(c.ok()) << c.error();
    ASSERT_TRUE(engine_rows_next(*c).valor());
    EXPECT_EQ(texto_de_celda(*c, 0), esperado) << v;
    EXPECT_EQ(texto_de_celda(*c, 1), esperado) << v;
  }
}

TEST(ConsultasComparar, ExpresionesDeClaveYValor) {
  EXPECT_EQ(expresion_key(std::vector<std::string>{"id"}), "CAST(n.\"id\" AS VARCHAR)");
  // In SQL a null operand makes the whole concatenation null, hence the coalesce around each part.
  // A quote inside a name is doubled.
  EXPECT_EQ(expresion_key(std::vector<std::string>{"a", "b\""}),
            "coalesce(CAST(n.\"a\" AS VARCHAR), '') || ' + ' || coalesce(CAST(n.\"b\"\"\" AS VARCHAR), '')");
  EXPECT_EQ(expresion_valor(true, "(s).x"), "NULLIF(trim(CAST((s).x AS VARCHAR)), '')");
  EXPECT_EQ(expresion_valor(false, "(s).y"), "CAST((s).y AS VARCHAR)");
  std::string k = expresion_clave(Limpieza{}, std::vector<std::string>{"a", "b"});
  EXPECT_TRUE(k.starts_with("CASE WHEN qm_clave(")) << k;
  // The control character between the parts keeps keys such as (a, bc) and (ab, c) apart.
  EXPECT_NE(k.find(" || chr(31) || "), std::string::npos) << k;
}

}  // namespace
}  // namespace hk
