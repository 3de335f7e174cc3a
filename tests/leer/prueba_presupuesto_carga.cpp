#include <gtest/gtest.h>

#include "apoyo_archivos.h"
#include "apoyo_dbf.h"
#include "apoyo_sesion.h"
#include "leer/abrir_archivo.h"
#include "leer/dbase/leer_dbf.h"
#include "leer/presupuesto_carga.h"

namespace hk {
namespace {

TEST(PresupuestoCarga, LimiteYCuenta) {
  EXPECT_EQ(limite_de_carga(uint64_t{0}), uint64_t{256} << 20);
  EXPECT_EQ(limite_de_carga(uint64_t{1000}), (uint64_t{256} << 20) + 64000);
  EXPECT_EQ(limite_de_carga(~uint64_t{0}), ~uint64_t{0});
  PresupuestoCarga p(100);
  std::vector<std::optional<std::string_view>> fila{std::string_view("abcd"), std::nullopt};
  EXPECT_TRUE(p.contar(fila).ok());  // 16 + 4 + 16
  EXPECT_TRUE(p.contar(fila).ok());  // 72
  EXPECT_FALSE(p.contar(fila).ok());
  EXPECT_FALSE(p.gastar(0).ok() && p.gastar(1).ok());
}

// dBASE III memo file: 512-byte blocks, the text ended by 0x1A 0x1A.
std::string dbt_con(const std::string& texto) {
  std::string s = prueba::le32(1);
  s.resize(512, '\0');
  s += texto + "\x1A\x1A";
  s.resize((s.size() + 511) / 512 * 512, '\0');
  return s;
}

// Every record of a table points at one long memo: refused once the allowance is passed, the
// half-made table is gone, the database's memory is handed back, and the next file opens.
TEST(PresupuestoCarga, MemoRepetidoSeRechazaYLaMemoriaVuelve) {
  prueba::CarpetaTemporal dir;
  Sesion s = prueba::nueva_sesion();
  const std::string memo(1 << 18, 'm');
  dir.escribir("t.dbt", dbt_con(memo));
  std::vector<prueba::RegistroDbf> registros(200, prueba::RegistroDbf{{"1"}});
  prueba::OpcionesDbf o;
  o.version = 0x83;
  auto ruta = dir.escribir("t.dbf", prueba::bytes_dbf({{"NOTE", 'M', 10}}, registros, o));
  auto r = leer_dbf(s.conexion(), "t1", ruta, uint64_t{8} << 20);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "This file expands to far more data than its size suggests (the same long text repeated many times), so "
            "Halvenkit Data did not open it.");
  EXPECT_FALSE(prueba::existe_tabla(s, "t1"));
  auto usada = engine_query_row_i64(s.conexion(), "SELECT sum(memory_usage_bytes)::BIGINT FROM duckdb_memory()");
  ASSERT_TRUE(usada.ok()) << usada.error();
  EXPECT_LT(*usada, 16 << 20);
  // Within the allowance of its own sizes the same table loads.
  auto bien = leer_dbf(s.conexion(), "t2", ruta);
  ASSERT_TRUE(bien.ok()) << bien.error();
  auto t = abrir_archivo(s, dir.escribir("dos.csv", "a,b\n1,2\n"), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
}

}  // namespace
}  // namespace hk
