/*
 * Exports tables to .xlsx files and checks the cells read back, the error texts and what remains
 * in the folder after a failure. Each test opens a table under an id, exports it by that id
 * through the fixture, and then either reads the workbook with a Python script or compares the
 * folder with its earlier state.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "apoyo_exportar.h"
#include "exportar/exportar.h"
#include "json_lector.h"

namespace hk {
namespace {

using prueba::abrir_tabla;
using prueba::leer_todo;

// The workbook as openpyxl reads it back.
json leer_libro(const std::string& ruta) {
  // Exceptions are off in the parse, so a script that prints no valid JSON yields a discarded
  // value rather than a throw.
  std::string cmd = std::string("/usr/bin/python3 ") + HK_DIR_PRUEBAS + "/exportar/leer_xlsx.py '" + ruta + "'";
  return json::parse(prueba::ejecutar_orden(cmd).texto, nullptr, false);
}

// A new fixture object is built for each test, so ids such as t1 and file names can be reused
// without clashing.
class ExportXlsx : public ::testing::Test {
 protected:
  Resultado<uint64_t> exportar(const std::string& nombre, const std::string& origen,
                               std::optional<std::vector<ColumnaExport>> columnas = std::nullopt) {
    return exportar_origen(s, PeticionExport{dir / nombre, std::move(columnas), origen}, {});
  }
  Sesion s = prueba::nueva_sesion();
  prueba::CarpetaTemporal dir;
};

TEST_F(ExportXlsx, SeLeeDeVuelta) {
  abrir_tabla(s, "t1",
              "SELECT * FROM (VALUES ('00123', NULL, '=1+1'), ('4.5', NULL, 'ñ \"q\"')) v(\"Code\", \"Empty\", \"F\")");
  auto n = exportar("out.xlsx", "t1");
  ASSERT_TRUE(n.ok()) << n.error();
  // The count is of data rows; the header is not included.
  EXPECT_EQ(*n, 2u);
  json libro = leer_libro(dir / "out.xlsx");
  ASSERT_FALSE(libro.is_discarded());
  EXPECT_EQ(libro["hojas"], json::parse(R"(["Quillmesh"])"));
  // Rows and columns count from 1, and the last element is true for the header cells only. The
  // NULLs of column 2 leave no cell at all, while 00123 and =1+1 stay strings, neither turned into
  // a number nor a formula.
  json esperado = json::parse(R"([
    [1,1,"Code","s",true],[1,2,"Empty","s",true],[1,3,"F","s",true],
    [2,1,"00123","s",false],[2,3,"=1+1","s",false],
    [3,1,"4.5","s",false],[3,3,"ñ \"q\"","s",false]])");
  EXPECT_EQ(libro["celdas"], esperado);
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"out.xlsx"}));
}

TEST_F(ExportXlsx, SinFilasSoloEncabezado) {
  abrir_tabla(s, "t1", "SELECT 'a' AS x WHERE false");
  // The header y, not the x of t1, proves that the named source was exported.
  prueba::ejecutar(s, "CREATE TABLE resultado AS SELECT 'a' AS y WHERE false");
  ASSERT_TRUE(exportar("v.xlsx", "resultado").ok());
  json libro = leer_libro(dir / "v.xlsx");
  EXPECT_EQ(libro["celdas"], json::parse(R"([[1,1,"y","s",true]])"));
}

TEST_F(ExportXlsx, ConMascara) {
  abrir_tabla(s, "t1", "SELECT 'Ann' AS n, '02134' AS z");
  auto n = exportar("m.xlsx", "t1", std::vector<ColumnaExport>{{"n", "ID", Accion::code}, {"z", "Zip", Accion::zip3}});
  ASSERT_TRUE(n.ok()) << n.error();
  json c = leer_libro(dir / "m.xlsx")["celdas"];
  ASSERT_EQ(c.size(), 4u);
  // Cells 0 and 1 are the headers. The code's prefix comes from the exported name ID, not from the
  // column's own name n.
  EXPECT_EQ(c[2][2].get<std::string>().substr(0, 3), "ID-");
  EXPECT_EQ(c[3][2], "021");
}

// Two failures at different points, each with the old file intact and nothing beside it: a text
// one character over the limit in the second row, then an engine error while rows are computed.
// The last export succeeds, which shows that the same target could be replaced.
TEST_F(ExportXlsx, UnFalloNoTocaElArchivoViejo) {
  prueba::escribir_archivo(dir / "old.xlsx", "precious");
  abrir_tabla(s, "t1", "SELECT 'a' AS x UNION ALL SELECT repeat('b', 32768)");
  auto r = exportar("old.xlsx", "t1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "String exceeds Excel's limit of 32,767 characters.");
  EXPECT_EQ(leer_todo(dir / "old.xlsx"), "precious");
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"old.xlsx"}));

  abrir_tabla(s, "t2", "SELECT CAST(i AS VARCHAR) AS x FROM range(3) r(i)");
  // The view is created without error because its cast runs only when rows are read; there '0z'
  // cannot become an INTEGER.
  prueba::ejecutar(s, "CREATE VIEW malo AS SELECT CAST(x || 'z' AS INTEGER)::VARCHAR AS v FROM t2");
  s.abiertas.push_back(Tabla{"malo", "malo", "", std::nullopt, {}, 0});
  r = exportar("old.xlsx", "malo");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("Could not convert"), std::string::npos) << r.error();
  EXPECT_EQ(leer_todo(dir / "old.xlsx"), "precious");
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"old.xlsx"}));

  ASSERT_TRUE(exportar("old.xlsx", "t2").ok());
  EXPECT_EQ(leer_todo(dir / "old.xlsx").substr(0, 2), "PK");
}

// One column more than the 16,384 allowed; the refusal leaves no partial workbook behind.
TEST_F(ExportXlsx, DemasiadasColumnas) {
  std::string sql = "SELECT ";
  for (int i = 0; i < 16385; ++i) sql += (i ? ", 'v' AS c" : "'v' AS c") + std::to_string(i);
  abrir_tabla(s, "t1", sql);
  auto r = exportar("w.xlsx", "t1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).");
  EXPECT_TRUE(dir.nombres().empty());
}

// The export does not create the missing folder "no"; it fails with the workbook writer's error.
TEST_F(ExportXlsx, CarpetaInexistente) {
  abrir_tabla(s, "t1", "SELECT 'a' AS x");
  auto r = exportar("no/such.xlsx", "t1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Error creating output xlsx file. Usually a permissions error.");
}

}  // namespace
}  // namespace hk
