// Exports read in rowid ranges on several threads give the bytes of one single scan.
#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "apoyo_exportar.h"
#include "base/sql_texto.h"
#include "exportar/columnas_export.h"
#include "exportar/escritor_csv.h"
#include "exportar/exportar.h"
#include "phi/accion.h"

namespace hk {
namespace {

using prueba::abrir_tabla;
using prueba::leer_todo;

// Small ranges, small blocks and a small hold-back limit, so that ranges wait for their turn.
constexpr RepartoCsv kEnTramos{.filas_por_tramo = 7, .hilos = 4, .bloque = 16, .tope_pendiente = 64};
constexpr RepartoCsv kUnSoloHilo{.filas_por_tramo = 7, .hilos = 1};

class ExportTramos : public ::testing::Test {
 protected:
  void SetUp() override {
    // Values that need the guard, quotes, NULLs, several bytes per character; the rows are not
    // stored in the order of any column.
    abrir_tabla(s, "t1",
                "SELECT lpad(((i * 7919) % 1000)::VARCHAR, 4, '0') AS id, "
                "CASE WHEN i % 5 = 0 THEN NULL WHEN i % 7 = 0 THEN '=A' || i::VARCHAR "
                "WHEN i % 3 = 0 THEN 'x,\"y\"' ELSE 'ñandú ' || i::VARCHAR END AS texto, "
                "CASE WHEN i % 4 = 0 THEN '' ELSE repeat('z', (i % 40)::INTEGER) END AS relleno "
                "FROM range(1000) r(i) ORDER BY (i * 31) % 1000");
  }

  std::string escribir(const std::string& nombre, const FuenteExport& fuente, const RepartoCsv& reparto,
                       const OpcionesCsv& op = {}) {
    auto r = escribir_csv(s, fuente, dir / nombre, op, reparto);
    EXPECT_TRUE(r.ok()) << r.error();
    return leer_todo(dir / nombre);
  }

  Sesion s = prueba::nueva_sesion();
  prueba::CarpetaTemporal dir;
};

TEST_F(ExportTramos, MismosBytesQueUnaSolaLectura) {
  const FuenteExport todo{{"*", false}, "t1"};
  ASSERT_TRUE(fin_de_tramos(s, todo, kEnTramos).has_value());
  EXPECT_FALSE(fin_de_tramos(s, todo, kUnSoloHilo).has_value());
  std::string uno = escribir("uno.csv", todo, kUnSoloHilo);
  EXPECT_EQ(std::count(uno.begin(), uno.end(), '\n'), 1001);
  EXPECT_EQ(escribir("varios.csv", todo, kEnTramos), uno);

  OpcionesCsv op{.separador = U';', .encabezado = false, .bom = false, .proteger_formulas = false};
  EXPECT_EQ(escribir("varios2.csv", todo, kEnTramos, op), escribir("uno2.csv", todo, kUnSoloHilo, op));
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"uno.csv", "uno2.csv", "varios.csv", "varios2.csv"}));
}

TEST_F(ExportTramos, ExportacionGrandeConElRepartoDeSiempre) {
  abrir_tabla(s, "grande",
              "SELECT lpad(i::VARCHAR, 6, '0') AS id, CASE WHEN i % 9 = 0 THEN '=x' ELSE 'v' || i::VARCHAR END AS v "
              "FROM range(80000) r(i) ORDER BY (i * 7) % 80000");
  const FuenteExport todo{{"*", false}, "grande"};
  ASSERT_TRUE(fin_de_tramos(s, todo, {}).has_value() || std::thread::hardware_concurrency() < 2);
  auto n = exportar_origen(s, PeticionExport{dir / "g.csv", std::nullopt, "grande"}, {});
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 80000u);
  EXPECT_EQ(leer_todo(dir / "g.csv"), escribir("uno.csv", todo, kUnSoloHilo));
}

TEST_F(ExportTramos, ConMascaraYSal) {
  auto lista = seleccion_exportar(
      s, "t1", {{"texto", "Código", Accion::code}, {"id", "id", Accion::keep}, {"relleno", "r", Accion::mask}});
  ASSERT_TRUE(lista.ok()) << lista.error();
  ASSERT_TRUE(lista->usa_sal);
  const FuenteExport fuente{*lista, "t1"};
  std::string uno = escribir("uno.csv", fuente, kUnSoloHilo);
  EXPECT_NE(uno.find("ID-"), std::string::npos);
  EXPECT_EQ(escribir("varios.csv", fuente, kEnTramos), uno);
}

// Masked columns whose values the native functions know in part: read in ranges, the bytes
// are those of the SQL forms read in one stream.
TEST_F(ExportTramos, MascaraComoLasFormasSql) {
  abrir_tabla(s, "fechas",
              "SELECT strftime(DATE '1930-01-01' + (i * 37)::INTEGER, '%Y-%m-%d') AS limpia, "
              "CASE WHEN i % 50 = 0 THEN 'Jan 5, 2020' WHEN i % 7 = 0 THEN NULL "
              "ELSE strftime(DATE '1990-01-01' + i::INTEGER, '%m/%d/%Y') END AS mezclada, "
              "CASE WHEN i % 9 = 0 THEN 'ñandú' ELSE 'n' || i::VARCHAR END AS nombre "
              "FROM range(500) r(i)");
  const int anio = anio_actual_utc();
  const std::vector<std::pair<std::string, Accion>> columnas = {{"limpia", Accion::birthyear},
                                                                {"mezclada", Accion::year},
                                                                {"nombre", Accion::mask},
                                                                {"limpia", Accion::age90},
                                                                {"mezclada", Accion::code}};
  std::string rapida, sql;
  for (size_t i = 0; i < columnas.size(); ++i) {
    const auto& [c, a] = columnas[i];
    std::string alias = " AS c" + std::to_string(i);
    rapida += (rapida.empty() ? "" : ", ") + *expresion_accion(a, comillas(c), anio) + alias;
    sql += (sql.empty() ? "" : ", ") + *expresion_accion_sql(a, comillas(c), anio) + alias;
  }
  std::string referencia = escribir("sql.csv", {{sql, true}, "fechas"}, kUnSoloHilo);
  EXPECT_NE(referencia.find("or earlier"), std::string::npos);
  EXPECT_NE(referencia.find("ID-"), std::string::npos);
  EXPECT_EQ(escribir("tramos.csv", {{rapida, true}, "fechas"}, kEnTramos), referencia);
  EXPECT_EQ(escribir("uno.csv", {{rapida, true}, "fechas"}, kUnSoloHilo), referencia);
}

TEST_F(ExportTramos, HuecosDeRowid) {
  prueba::ejecutar(s, "DELETE FROM t1 WHERE id < '0300' OR id BETWEEN '0500' AND '0600'");
  const FuenteExport todo{{"*", false}, "t1"};
  EXPECT_EQ(escribir("varios.csv", todo, kEnTramos), escribir("uno.csv", todo, kUnSoloHilo));
}

TEST_F(ExportTramos, UnaSolaLecturaCuandoLosTramosNoSirven) {
  const FuenteExport todo{{"*", false}, "t1"};
  // A real column named rowid.
  abrir_tabla(s, "t2", "SELECT i::VARCHAR AS \"RowId\", 'a' AS b FROM range(100) r(i) ORDER BY i DESC");
  EXPECT_FALSE(fin_de_tramos(s, {{"*", false}, "t2"}, kEnTramos).has_value());
  EXPECT_EQ(escribir("t2.csv", {{"*", false}, "t2"}, kEnTramos).substr(0, 14), "\xEF\xBB\xBFRowId,b\n99,");
  // A table that fits in one range.
  abrir_tabla(s, "t3", "SELECT 'a' AS b FROM range(7)");
  EXPECT_FALSE(fin_de_tramos(s, {{"*", false}, "t3"}, kEnTramos).has_value());
  // A temporary view of the session's connection hides the table from it, and the other
  // connections would not see the view.
  prueba::ejecutar(s, "CREATE TEMP VIEW \"T1\" AS SELECT 'visto' AS v FROM range(20)");
  EXPECT_FALSE(fin_de_tramos(s, todo, kEnTramos).has_value());
  std::string esperado = "\xEF\xBB\xBFv\n";
  for (int i = 0; i < 20; ++i) esperado += "visto\n";
  EXPECT_EQ(escribir("vista.csv", todo, kEnTramos), esperado);
}

TEST_F(ExportTramos, FalloDelPrimerTramoQueFallaYArchivoIntacto) {
  // Rows 500 and 900 of the scan fail with different messages; the earlier one is the answer,
  // however the threads meet, and the old file stays.
  const std::string ruta = dir / "out.csv";
  prueba::escribir_archivo(ruta, "viejo");
  const FuenteExport fuente{
      {"CASE WHEN rowid = 900 THEN error('fila novecientos') WHEN rowid = 500 THEN error('fila quinientos') "
       "ELSE id END AS id",
       false},
      "t1"};
  for (int vez = 0; vez < 5; ++vez) {
    auto r = escribir_csv(s, fuente, ruta, {}, kEnTramos);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("fila quinientos"), std::string::npos) << r.error();
    EXPECT_EQ(leer_todo(ruta), "viejo");
    EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"out.csv"}));
  }
}

TEST_F(ExportTramos, SinMemoriaEnUnHiloEsUnFalloYArchivoIntacto) {
  // A range that runs out of memory on a worker thread ends no process: the export answers a
  // failure of its own kind and the old file stays.
  const std::string ruta = dir / "out.csv";
  prueba::escribir_archivo(ruta, "viejo");
  RepartoCsv reparto = kEnTramos;
  reparto.antes_de_tramo = [](uint64_t k) {
    if (k == 3) throw std::bad_alloc();
  };
  const FuenteExport fuente{{"id", false}, "t1"};
  for (int vez = 0; vez < 3; ++vez) {
    auto r = escribir_csv(s, fuente, ruta, {}, reparto);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.tipo(), TipoFallo::sin_memoria);
    EXPECT_EQ(r.error(), kMensajeSinMemoria);
    EXPECT_EQ(leer_todo(ruta), "viejo");
    EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"out.csv"}));
  }
}

}  // namespace
}  // namespace hk
