#include <gtest/gtest.h>

#include <string>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "base/errores_motor.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"

namespace hk {
namespace {

using prueba::CarpetaTemporal;
using prueba::nueva_sesion;

// The database's own failure for one statement.
Fallo fallo_de(const Sesion& s, const std::string& sql) {
  auto r = engine_execute_batch(s.conexion(), sql);
  EXPECT_FALSE(r.ok()) << sql;
  return r.ok() ? Fallo{} : r.fallo();
}

std::string leer(const std::string& ruta, const std::string& opciones) {
  return "CREATE TABLE t AS SELECT * FROM read_csv(" + literal_sql(ruta) + ", all_varchar = true, header = true" +
         opciones + ")";
}

// The reader's messages come from the DuckDB in use: a version that rewords them fails here
// before the loader stops retrying without the parallel reader.
TEST(ErroresMotor, ElLectorEnSerieSeReconoceEnLosMensajesDelMotor) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto comillas_y_cortas = dir.escribir("a.csv", "a,b,c\n\"x\ny\",2,3\n4\n5,6,7\n");
  Fallo relleno = fallo_de(s, leer(comillas_y_cortas, ", null_padding = true"));
  EXPECT_EQ(relleno.tipo, TipoFallo::motor);
  EXPECT_TRUE(pide_lector_en_serie(relleno)) << relleno.texto;

  auto corta = dir.escribir("b.csv", "a,b\n1,2\n3,4\n5,6\n7\n8,9\n");
  Fallo columnas = fallo_de(s, leer(corta, ", delim = ',', quote = '\"'"));
  EXPECT_TRUE(pide_lector_en_serie(columnas)) << columnas.texto;

  Fallo falta = fallo_de(s, leer(dir.ruta("no.csv"), ""));
  EXPECT_FALSE(pide_lector_en_serie(falta)) << falta.texto;
}

// The reader's message for a file it cannot make out ends with the statement it ran; the
// message without it keeps the reader's own words.
TEST(ErroresMotor, MensajeSinElExtractoDeLaConsulta) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto mal = dir.escribir("c.csv", "a,b\n\"caf\u00e9\"x,\"\n");
  Fallo f = fallo_de(s, leer(mal, ", null_padding = true, quote = '\"', escape = '\"'"));
  ASSERT_NE(f.texto.find("LINE 1: CREATE TABLE"), std::string::npos) << f.texto;
  std::string sin = sin_extracto_de_consulta(f.texto);
  EXPECT_EQ(sin.find("CREATE TABLE"), std::string::npos) << sin;
  EXPECT_EQ(sin.find("read_csv"), std::string::npos) << sin;
  EXPECT_EQ(sin.substr(0, 40), f.texto.substr(0, 40));
  EXPECT_NE(sin.back(), '\n');
  // A statement written over several lines goes whole; a message without an excerpt stays.
  EXPECT_EQ(sin_extracto_de_consulta("Parser Error: x\n\nLINE 3: SELECT\n'a\nb'\n   ^"), "Parser Error: x");
  for (std::string t :
       {"no excerpt", "x\n\nLINE 1: a", "x\n\nLINE : a\n^", "x\n\nLINE 1: a\n  ^ b", "x\n\nLINE 1: a\n"})
    EXPECT_EQ(sin_extracto_de_consulta(t), t);
}

// The database running out of memory is told by its error type, on every road a statement
// takes: the user reads one sentence of ours and never the database's advice on its settings,
// and the connection goes on.
TEST(ErroresMotor, SinMemoriaEsNuestraFraseYElMotorSigue) {
  Sesion s = nueva_sesion();
  prueba::ejecutar(s, "SET memory_limit = '32MiB'");
  const std::string caro = "CREATE TABLE grande AS SELECT repeat('x', 1000) || i AS v FROM range(200000) r(i)";
  auto lote = engine_execute_batch(s.conexion(), caro);
  auto sentencia = engine_prepare(s.conexion(), caro);
  ASSERT_TRUE(sentencia.ok()) << sentencia.error();
  auto cursor = engine_statement_execute(*sentencia);
  for (const Resultado<void>& r : {lote, cursor.ok() ? Resultado<void>() : Resultado<void>(cursor.fallo())}) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.tipo(), TipoFallo::sin_memoria);
    EXPECT_EQ(r.error(), kMensajeSinMemoria);
  }
  EXPECT_EQ(fallo_del_motor("Out of Memory Error: could not allocate").tipo, TipoFallo::sin_memoria);
  EXPECT_EQ(fallo_del_motor("Parser Error: Out of Memory Error: x").tipo, TipoFallo::motor);
  prueba::ejecutar(s, "RESET memory_limit");
  auto n = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM range(10)");
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 10);
}

TEST(ErroresMotor, SoloDecideSobreFallosDelMotor) {
  EXPECT_TRUE(pide_lector_en_serie(fallo("please run with parallel = false", TipoFallo::motor)));
  EXPECT_FALSE(pide_lector_en_serie(fallo("please run with parallel = false")));
  EXPECT_FALSE(pide_lector_en_serie(fallo("null_padding", TipoFallo::sistema)));
}

}  // namespace
}  // namespace hk
