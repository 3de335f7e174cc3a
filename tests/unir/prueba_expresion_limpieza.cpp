/*
 * Runs the SQL that cleans join keys on one literal at a time and compares the cell that comes
 * back. con gathers cleanup flags, expresion_limpieza turns them into an expression over the
 * column x, and limpiar wraps that in a one-row query. Some checks compare the SQL text itself,
 * where nesting order or quoting matters.
 */
#include <gtest/gtest.h>

#include "unir/apoyo_union.h"
#include "unir/expresion_limpieza.h"

namespace hk {
namespace {

using prueba::Celda;
using prueba::nueva_sesion;

// The cleaned value of one literal under an expression built over the column x.
Celda limpiar(Sesion& s, const std::string& expr, const Celda& valor) {
  std::string v = valor ? literal_sql(*valor) : "NULL";
  auto st = engine_prepare(s.conexion(), "SELECT " + expr + " FROM (SELECT " + v + "::VARCHAR AS x) t");
  EXPECT_TRUE(st.ok()) << st.error();
  // EXPECT records a failure without stopping, so this return keeps a statement that failed to
  // prepare from being run.
  if (!st) return std::nullopt;
  auto c = engine_query(*st);
  EXPECT_TRUE(c.ok()) << c.error();
  if (!c) return std::nullopt;
  auto hay = engine_rows_next(*c);
  EXPECT_TRUE(hay.ok() && *hay);
  return texto_de_celda(*c, 0);
}

Limpieza con(std::initializer_list<const char*> causas) {
  Limpieza l;
  for (auto c : causas) l = limpieza_con(l, c);
  return l;
}

struct Caso {
  Limpieza limpieza;
  // Settles only dates with two readings: 1/2/2024 is 2 January when false and 1 February when
  // true, while 13/01/2024 is 13 January either way.
  bool dia_primero;
  Celda entrada;
  Celda salida;
};

TEST(ExpresionLimpieza, TablaDeCasos) {
  // Taken from the pivot so the cases hold when it moves: with a pivot of 30, year 30 reads as
  // 2030 and 31 as 1931.
  const std::string anio_siguiente = std::to_string((pivote_anio() + 1) % 100);
  // With no flags, N/A, null, - and the empty text already become NULL, but three spaces stay,
  // because the trimmed copy is used just for the comparison. With espacios the value itself is
  // trimmed to nothing and then becomes NULL.
  const Caso casos[] = {
      {{}, false, "n/a", std::nullopt},
      {{}, false, " null ", std::nullopt},
      {{}, false, "-", std::nullopt},
      {{}, false, "", std::nullopt},
      {{}, false, "   ", "   "},
      {{}, false, "Abc", "Abc"},
      {con({"espacios"}), false, "   ", std::nullopt},
      {con({"espacios"}), false, " a b ", "a b"},
      {con({"mayusculas"}), false, "aBc", "ABC"},
      {con({"ceros"}), false, "007", "7"},
      {con({"ceros"}), false, "000", "0"},
      {con({"ceros"}), false, "0.5", "0.5"},
      {con({"ceros"}), false, "A007", "A007"},
      {con({"decimales"}), false, "12.0", "12"},
      {con({"decimales"}), false, "12.00", "12"},
      {con({"decimales"}), false, "12.50", "12.50"},
      {con({"decimales", "ceros"}), false, "007.0", "7"},
      {con({"numeros"}), false, "1,234", "1234"},
      {con({"numeros"}), false, "1,234.5", "1234.5"},
      {con({"numeros"}), false, "12,34", "12,34"},
      {con({"numeros"}), false, "1.2E+09", "1200000000"},
      // Too large for a whole number: the key keeps its own text instead of failing the query.
      {con({"numeros"}), false, "1e300", "1e300"},
      {con({"numeros"}), false, "-1.5e200", "-1.5e200"},
      {con({"fechas"}), false, "1/2/2024", "2024-01-02"},
      {con({"fechas"}), true, "1/2/2024", "2024-02-01"},
      {con({"fechas"}), false, "13/01/2024", "2024-01-13"},
      {con({"fechas"}), true, "13/01/2024", "2024-01-13"},
      {con({"fechas"}), false, "2024/01/05", "2024-01-05"},
      {con({"fechas"}), false, "05-Jan-2024", "2024-01-05"},
      {con({"fechas"}), false, "2024-01-05 10:30:00", "2024-01-05"},
      {con({"fechas"}), false, "abc ", "abc "},
      {con({"fechas"}), false, "\t1/2/2024", "2024-01-02"},
      {con({"fechas"}), false, "x1/2/2024", "x1/2/2024"},
      {con({"fechas"}), false, "-2024-01-02", "-2024-01-02"},
      {con({"fechas"}), false, "20240102", "20240102"},
      {con({"fechas"}), false, "2024-1-2", "2024-01-02"},
      {con({"fechas", "espacios"}), false, "abc ", "abc"},
      {con({"fechas"}), false, "1/2/" + std::to_string(pivote_anio()), "20" + std::to_string(pivote_anio()) + "-01-02"},
      {con({"fechas"}), false, "1/2/" + anio_siguiente, "19" + anio_siguiente + "-01-02"},
  };
  Sesion s = nueva_sesion();
  for (const auto& c : casos) {
    auto r = limpiar(s, expresion_limpieza(c.limpieza, "x", c.dia_primero), c.entrada);
    EXPECT_EQ(r, c.salida) << "entrada: " << c.entrada.value_or("NULL");
  }
}

TEST(ExpresionLimpieza, OrdenFijoSinImportarLasBanderas) {
  Limpieza l = con({"ceros", "espacios", "decimales"});
  // The flags were set in another order, yet trim runs innermost. Both patterns are anchored, so "
  // 007.0 " would keep its zeros if the spaces were still there. The zero pattern needs a digit
  // after the zeros: 000 ends as 0, and 0.5 is left alone.
  EXPECT_EQ(expresion_limpieza(l, "x", false),
            "NULLIF(regexp_replace(regexp_replace(trim(CASE WHEN upper(trim(CAST(x AS VARCHAR))) IN ('N/A', 'NULL', "
            "'-') THEN NULL ELSE CAST(x AS VARCHAR) END), '\\.0+$', ''), '^0+(\\d)', '\\1'), '')");
  EXPECT_EQ(expresion_limpieza({}, "\"k0\"", false),
            "NULLIF(CASE WHEN upper(trim(CAST(\"k0\" AS VARCHAR))) IN ('N/A', 'NULL', '-') THEN NULL ELSE "
            "CAST(\"k0\" AS VARCHAR) END, '')");
}

TEST(ExpresionClaveCompuesta, NulaSiFaltaUnaParteYUnidaPorChr31) {
  Sesion s = nueva_sesion();
  const std::vector<std::string> cols = {"x", "'2'"};
  const bool dia[] = {false, false};
  std::string e = expresion_clave_compuesta({}, cols, dia);
  // The literal is split because "\x1f2" would be read as one longer hex escape.
  EXPECT_EQ(limpiar(s, e, "1"), std::optional<std::string>(std::string("1\x1f") + "2"));
  const std::vector<std::string> con_na = {"x", "'N/A'"};
  EXPECT_EQ(limpiar(s, expresion_clave_compuesta({}, con_na, dia), "1"), std::nullopt);
  const bool uno[] = {false};
  // Two columns with one day flag give the expression of the first column alone.
  EXPECT_EQ(expresion_clave_compuesta({}, cols, uno), expresion_limpieza({}, "x", false));
}

TEST(Limpieza, TieneYCon) {
  Limpieza l = limpieza_con({}, "fechas");
  EXPECT_TRUE(l.fechas);
  EXPECT_TRUE(limpieza_tiene(l, "fechas"));
  EXPECT_FALSE(limpieza_tiene(l, "todas"));
  EXPECT_FALSE(limpieza_tiene(l, "ceros"));
  // "todas" names no single flag, so adding it changes nothing.
  EXPECT_EQ(limpieza_con(l, "todas"), l);
  ASSERT_EQ(tabla_limpiezas().size(), 6u);
  EXPECT_EQ(tabla_limpiezas()[3].accion, "Remove “.0”");
}

}  // namespace
}  // namespace hk
