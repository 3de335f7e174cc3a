/*
 * Runs the database wrapper against real sessions: quoting, session setup, row counts, cell text,
 * prepared statements, cursors, appenders and transactions. Each test that needs the database
 * opens its own session and works through its connection. The path for reading is connection,
 * prepared statement, cursor, then a step to a row before its cells are read. Failures come back
 * as results, so the tests check ok() before they use a value. Appenders and transactions also act
 * when they go out of scope, which is why several tests wrap them in inner braces and count rows
 * after the closing one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apoyo_sesion.h"
#include "base/sesion.h"
#include "base/sql_texto.h"

namespace hk {
namespace {

using prueba::ejecutar;
using prueba::nueva_sesion;

TEST(Comillas, DoblaLasComillasInternas) {
  EXPECT_EQ(comillas("t1"), "\"t1\"");
  // The inner quote is doubled and one more goes at each end, so the 3 characters a"b become 6.
  // Without the doubling the name would end at its own quote.
  EXPECT_EQ(comillas("a\"b"), "\"a\"\"b\"");
  // Dots, spaces and accented letters pass unchanged: inside the quotes the dot does not split a
  // schema from a table.
  EXPECT_EQ(comillas("Año. total x"), "\"Año. total x\"");
  EXPECT_EQ(literal_sql("O'Brien"), "'O''Brien'");
}

TEST(AbrirSesion, SalDe64HexadecimalesDistintaCadaVez) {
  Sesion a = nueva_sesion(), b = nueva_sesion();
  // 64 hexadecimal digits hold 32 bytes. The sessions are opened one right after the other and
  // must still differ.
  EXPECT_EQ(a.sal.size(), 64u);
  EXPECT_EQ(a.sal.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a.sal, b.sal);
  EXPECT_EQ(a.siguiente, 1u);
  EXPECT_TRUE(a.abiertas.empty());
}

TEST(ContarFilas, TablaVaciaYTablaQueFalta) {
  Sesion s = nueva_sesion();
  // The space in the name makes the count fail unless the name is quoted on the way. An empty
  // table is a success with 0, while a missing one is a failure that names it.
  ejecutar(s, "CREATE TABLE \"x y\" (a VARCHAR)");
  auto n = contar_filas(s, "x y");
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 0u);
  auto m = contar_filas(s, "nada");
  ASSERT_FALSE(m.ok());
  EXPECT_NE(m.error().find("nada"), std::string::npos) << m.error();
}

TEST(TextoDeCelda, NuloVacioIndiceFueraYOtrosTipos) {
  Sesion s = nueva_sesion();
  auto st = engine_prepare(s.conexion(), "SELECT NULL::VARCHAR, '', 42::BIGINT, 7::INTEGER, 2.5::DOUBLE, true, 'x'");
  ASSERT_TRUE(st.ok()) << st.error();
  auto c = engine_query(*st);
  ASSERT_TRUE(c.ok()) << c.error();
  ASSERT_TRUE(*engine_rows_next(*c));
  // NULL gives no value and '' gives an empty one, so the two stay apart. Values that are not text
  // come back as their type's name with the value in parentheses.
  EXPECT_EQ(texto_de_celda(*c, 0), std::nullopt);
  EXPECT_EQ(texto_de_celda(*c, 1), std::optional<std::string>(""));
  EXPECT_EQ(texto_de_celda(*c, 2), std::optional<std::string>("BigInt(42)"));
  EXPECT_EQ(texto_de_celda(*c, 3), std::optional<std::string>("Int(7)"));
  EXPECT_EQ(texto_de_celda(*c, 4), std::optional<std::string>("Double(2.5)"));
  EXPECT_EQ(texto_de_celda(*c, 5), std::optional<std::string>("Boolean(true)"));
  // The row has seven columns, 0 to 6, so index 7 is one past the end; it gives the same answer as
  // NULL.
  EXPECT_EQ(texto_de_celda(*c, 7), std::nullopt);
  EXPECT_FALSE(*engine_rows_next(*c));
}

TEST(MotorSql, RechazaNulAntesDeLaBase) {
  Sesion s = nueva_sesion();
  // The explicit length 11 keeps what follows the nul, where a plain literal would stop. "SELECT
  // 1" fills positions 0 to 7, so the nul is at 8, counted from zero.
  auto r = engine_execute_batch(s.conexion(), std::string("SELECT 1\0 2", 11));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "nul byte found in provided data at position: 8");
  auto st = engine_prepare(s.conexion(), "SELECT ?::VARCHAR");
  ASSERT_TRUE(st.ok());
  auto b = engine_bind_text_first(*st, std::string("a\0b", 3));
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error(), "nul byte found in provided data at position: 1");
}

TEST(MotorSql, ParametrosQueFaltanYVariasSentencias) {
  Sesion s = nueva_sesion();
  auto st = engine_prepare(s.conexion(), "SELECT ?::VARCHAR");
  ASSERT_TRUE(st.ok());
  // Preparing with an unbound parameter succeeds; the missing value is noticed when the query
  // runs.
  auto c = engine_query(*st);
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error(), "Wrong number of parameters passed to query. Got 0, needed 1");
  // Both statements run, and the value comes from the last one: the SELECT can find z because the
  // CREATE ran before it.
  auto n = engine_query_row_i64(s.conexion(), "CREATE TABLE z AS SELECT 5 AS v; SELECT v FROM z");
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 5);
  // A query without rows has no number to give, so it is a failure and not 0.
  auto vacio = engine_query_row_i64(s.conexion(), "SELECT 1 WHERE false");
  ASSERT_FALSE(vacio.ok());
  EXPECT_EQ(vacio.error(), "Query returned no rows");
}

TEST(MotorSql, CursorRecorreVariosChunks) {
  Sesion s = nueva_sesion();
  // 5000 rows do not fit in one DuckDB vector of the usual 2048, so the cursor must fetch further
  // chunks: 2048, 2048 and 904. ORDER BY makes the expected value of each row known.
  auto st = engine_prepare(s.conexion(), "SELECT i::VARCHAR AS v, i FROM range(5000) t(i) ORDER BY i");
  ASSERT_TRUE(st.ok());
  auto c = engine_query(*st);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(engine_column_names(*c), (std::vector<std::string>{"v", "i"}));
  int64_t esperado = 0;
  while (true) {
    // Two layers to tell apart: a failed result is an error, while a good result holding nothing
    // is the end of the rows.
    auto r = engine_rows_next_text_i64(*c);
    ASSERT_TRUE(r.ok()) << r.error();
    if (!*r) break;
    EXPECT_EQ((*r)->first, std::to_string(esperado));
    EXPECT_EQ((*r)->second, esperado);
    ++esperado;
  }
  // Catches a cursor that ends early, for example after its first chunk, which the checks inside
  // the loop would not notice.
  EXPECT_EQ(esperado, 5000);
}

TEST(MotorSql, ApendiceCargaTextosYNulos) {
  Sesion s = nueva_sesion();
  ejecutar(s, "CREATE TABLE t (a VARCHAR, b VARCHAR)");
  {
    auto a = engine_appender_create(s.conexion(), "t");
    ASSERT_TRUE(a.ok()) << a.error();
    ASSERT_TRUE(engine_appender_append_row(*a, {std::string("x"), std::nullopt}).ok());
    // One value for a table of two columns is refused, and the complete row before it can still be
    // flushed.
    auto corta = engine_appender_append_row(*a, {std::string("solo")});
    EXPECT_FALSE(corta.ok());
    ASSERT_TRUE(engine_appender_flush(*a).ok());
  }
  EXPECT_EQ(*engine_query_row_i64(s.conexion(), "SELECT count(*) FROM t WHERE a = 'x' AND b IS NULL"), 1);
  auto falta = engine_appender_create(s.conexion(), "no_existe");
  EXPECT_FALSE(falta.ok());
}

TEST(MotorSql, TransaccionConfirmadaODeshecha) {
  Sesion s = nueva_sesion();
  ejecutar(s, "CREATE TABLE t (a VARCHAR)");
  // A transaction sees its own unconfirmed rows, so the count has to come from a second connection
  // to the same database.
  auto otra = s.nueva_conexion();
  ASSERT_TRUE(otra.ok()) << otra.error();
  auto filas_vistas_desde_otra = [&] { return *engine_query_row_i64(otra->get(), "SELECT count(*) FROM t"); };
  {
    auto t = engine_begin(s.conexion());
    ASSERT_TRUE(t.ok()) << t.error();
    ejecutar(s, "INSERT INTO t VALUES ('x')");
    EXPECT_EQ(filas_vistas_desde_otra(), 0);  // nothing is seen outside before it is confirmed
    ASSERT_TRUE(t->confirmar().ok());
  }
  EXPECT_EQ(filas_vistas_desde_otra(), 1);
  {
    // Destroying the transaction unconfirmed undoes its insert, so 'y' never joins the 'x'
    // confirmed before and the count stays at 1.
    auto t = engine_begin(s.conexion());
    ASSERT_TRUE(t.ok()) << t.error();
    ejecutar(s, "INSERT INTO t VALUES ('y')");
  }  // gone without confirming
  EXPECT_EQ(filas_vistas_desde_otra(), 1);
  for (const char* falla : {"SELECT CAST('x' AS INTEGER)", "BEGIN TRANSACTION"}) {
    // A statement that fails as it runs (a second transaction begun inside one too) aborts
    // the transaction: confirming it fails, keeps nothing and leaves the connection free.
    auto t = engine_begin(s.conexion());
    ASSERT_TRUE(t.ok()) << t.error();
    ejecutar(s, "INSERT INTO t VALUES ('z')");
    EXPECT_FALSE(engine_execute_batch(s.conexion(), falla).ok());
    EXPECT_FALSE(t->confirmar().ok());
    EXPECT_EQ(filas_vistas_desde_otra(), 1);
  }
  EXPECT_EQ(filas_vistas_desde_otra(), 1);
  // Beginning again works only if none of the earlier transactions is still open on this
  // connection.
  auto libre = engine_begin(s.conexion());
  ASSERT_TRUE(libre.ok()) << libre.error();
}

// A discarded appender puts none of its rows into the table when it goes, whatever the
// table's width and wherever in a row it was; the connection goes on as usual.
TEST(MotorSql, UnApendiceDescartadoNoDejaFilas) {
  Sesion s = nueva_sesion();
  for (int columnas : {1, 2, 3}) {
    for (int a_medias : {0, 1}) {
      SCOPED_TRACE(std::to_string(columnas) + " columns, " + std::to_string(a_medias) + " value of a row begun");
      // One session serves all six combinations of width and half-written row, so the table is
      // made anew for each.
      ejecutar(s, "DROP TABLE IF EXISTS t; CREATE TABLE t (" +
                      std::string(columnas == 1   ? "a VARCHAR"
                                  : columnas == 2 ? "a VARCHAR, b VARCHAR"
                                                  : "a VARCHAR, b VARCHAR, c VARCHAR") +
                      ")");
      {
        auto a = engine_appender_create(s.conexion(), "t");
        ASSERT_TRUE(a.ok()) << a.error();
        std::vector<std::optional<std::string_view>> fila(static_cast<size_t>(columnas), std::string_view("x"));
        for (int k = 0; k < 3; ++k) ASSERT_TRUE(engine_appender_append_views(*a, fila).ok());
        if (a_medias) {
          // Calls DuckDB directly to leave a row begun and not ended. With one column the value
          // already fills the row; with two or three it also lacks values.
          ASSERT_EQ(duckdb_append_varchar(a->get(), "y"), DuckDBSuccess);
        }
        // Must come before the closing brace: a DuckDB appender that is destroyed normally flushes
        // the rows it holds.
        a->descartar();
      }
      auto n = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM t");
      ASSERT_TRUE(n.ok()) << n.error();
      EXPECT_EQ(*n, 0);
    }
  }
}

}  // namespace
}  // namespace hk
