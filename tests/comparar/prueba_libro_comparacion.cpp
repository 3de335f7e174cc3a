/*
 * Saves a finished comparison as a workbook and reads it back through a Python script, so the
 * checks see sheet names, cells and widths instead of raw bytes. The fixture holds one session and
 * one scratch folder. Its comparar() opens two small tables and compares them, which leaves the
 * cmp_ tables in the session for guardar_comparacion to read, so a test that expects a saved file
 * calls it first. The failure tests put a file with known text at the target path, then check that
 * the text and the folder listing are unchanged.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>

#include "comparar/apoyo_comparar.h"
#include "comparar/comparar_versiones.h"
#include "comparar/libro_comparacion.h"
#include "exportar/apoyo_exportar.h"
#include "exportar/apoyo_limite.h"
#include "json_lector.h"

namespace hk {
namespace {

using prueba::leer_todo;
using Resumen = std::vector<std::pair<std::string, std::string>>;
using Nombres = std::vector<std::string>;

// The workbook as openpyxl reads it back.
json leer_libro(const std::string& ruta) {
  // The path goes between single quotes, so it must not contain one.
  std::string cmd = std::string("/usr/bin/python3 ") + HK_DIR_PRUEBAS + "/comparar/leer_libro.py '" + ruta + "'";
  // With exceptions off, output that is not JSON gives a discarded value. Callers therefore assert
  // is_array() before they index the result.
  return json::parse(prueba::ejecutar_orden(cmd).texto, nullptr, false);
}

class LibroComparacion : public ::testing::Test {
 protected:
  // ASSERT_TRUE in here leaves this helper alone; the calling test still runs on after a failure.
  void comparar() {
    // Against t2, key 1 differs in "v" (a, A), key 2 is equal with NULL on both sides, and key 3
    // exists in t1 alone: one change, no addition, one removal. The quote and {0} in the third
    // column name, and the SQL in its value, must pass through as plain text.
    prueba::abrir_tabla(s, "t1", "a.csv", {"id", "v", "w\"{0}"},
                        {{"1", "a", "x"}, {"2", "b", std::nullopt}, {"3", "c", "'); DROP TABLE t1; --"}});
    prueba::abrir_tabla(s, "t2", "b.csv", {"id", "v", "w\"{0}"}, {{"1", "A", "x"}, {"2", "b", std::nullopt}});
    auto r = comparar_versiones(s, PlanComparar{"t1", "t2", {{"id", "id"}}, {}, true});
    ASSERT_TRUE(r.ok()) << r.error();
  }
  Sesion s = prueba::nueva_sesion();
  prueba::CarpetaTemporal dir;
};

TEST_F(LibroComparacion, CuatroHojasSeLeenDeVuelta) {
  comparar();
  auto r = guardar_comparacion(s, dir / "cmp.xlsx", Resumen{{"Rows", "3"}, {"Compared on", "id \"x\" {0}; =1+1"}});
  ASSERT_TRUE(r.ok()) << r.error();
  json libro = leer_libro(dir / "cmp.xlsx");
  ASSERT_TRUE(libro.is_array()) << libro;
  ASSERT_EQ(libro.size(), 4u);
  // A cell reads as row, column, text, type and a flag, with rows and columns counted from 1. The
  // text with =1+1 must come back as a string.
  EXPECT_EQ(libro[0], json::parse(R"({"nombre":"Summary","anchos":[34,60],"celdas":[
    [1,1,"Rows","s",true],[1,2,"3","s",false],
    [2,1,"Compared on","s",true],[2,2,"id \"x\" {0}; =1+1","s",false]]})"));
  EXPECT_EQ(libro[1]["nombre"], "Changed");
  EXPECT_EQ(libro[1]["celdas"], json::parse(R"([
    [1,1,"Key","s",true],[1,2,"Field","s",true],[1,3,"Before","s",true],[1,4,"After","s",true],
    [2,1,"1","s",false],[2,2,"v","s",false],[2,3,"a","s",false],[2,4,"A","s",false]])"));
  EXPECT_EQ(libro[2]["nombre"], "Added");
  // With nothing added, the sheet still carries its header row.
  EXPECT_EQ(libro[2]["celdas"], json::parse(R"([[1,1,"id","s",true],[1,2,"v","s",true],[1,3,"w\"{0}","s",true]])"));
  EXPECT_EQ(libro[3]["nombre"], "Removed");
  EXPECT_EQ(libro[3]["celdas"], json::parse(R"([[1,1,"id","s",true],[1,2,"v","s",true],[1,3,"w\"{0}","s",true],
    [2,1,"3","s",false],[2,2,"c","s",false],[2,3,"'); DROP TABLE t1; --","s",false]])"));
  EXPECT_EQ(libro[3]["anchos"], json::parse("[0,0]"));
  EXPECT_EQ(dir.nombres(), Nombres{"cmp.xlsx"});
}

TEST_F(LibroComparacion, ResumenVacioYNombreEnMayusculas) {
  comparar();
  // The extension is matched without regard to case, and the file keeps the name as given.
  ASSERT_TRUE(guardar_comparacion(s, dir / "Cmp.XLSX", {}).ok());
  json libro = leer_libro(dir / "Cmp.XLSX");
  ASSERT_TRUE(libro.is_array()) << libro;
  EXPECT_EQ(libro[0], json::parse(R"({"nombre":"Summary","anchos":[34,60],"celdas":[]})"));
  EXPECT_EQ(dir.nombres(), Nombres{"Cmp.XLSX"});
}

TEST_F(LibroComparacion, RechazosYFallosNoTocanNada) {
  prueba::escribir_archivo(dir / "old.xlsx", "precious");
  // No comparison yet: the database's message about the missing table.
  auto r = guardar_comparacion(s, dir / "old.xlsx", {});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("cmp_cambios"), std::string::npos) << r.error();
  // The tables are read before the output is opened, so the missing folder goes unnoticed here.
  // The same path at the end of this test, with the tables present, gives the writer's message.
  r = guardar_comparacion(s, dir / "no-such-folder/c.xlsx", {});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("cmp_cambios"), std::string::npos) << r.error();
  // The name is checked even before the tables: none exist yet, and still the error is about the
  // extension.
  for (const char* nombre : {"c.xls", "c.xlsx.txt", "c"}) {
    auto x = guardar_comparacion(s, dir / nombre, {});
    ASSERT_FALSE(x.ok());
    EXPECT_EQ(x.error(), "A comparison is saved as an Excel workbook (.xlsx).");
  }
  comparar();
  // A value over the writer's cell limit fails the last sheet.
  prueba::ejecutar(s, "INSERT INTO cmp_borradas VALUES ('9', repeat('b', 32768), NULL)");
  r = guardar_comparacion(s, dir / "old.xlsx", {{"a", "b"}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "String exceeds Excel's limit of 32,767 characters.");
  EXPECT_EQ(leer_todo(dir / "old.xlsx"), "precious");
  EXPECT_EQ(dir.nombres(), Nombres{"old.xlsx"});
  // A folder that does not exist: the writer's message.
  r = guardar_comparacion(s, dir / "no-such-folder/c.xlsx", {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Error creating output xlsx file. Usually a permissions error.");
}

TEST_F(LibroComparacion, HojaDemasiadoLarga) {
  comparar();
  prueba::escribir_archivo(dir / "old.xlsx", "precious");
  // These are 1048576 rows. An Excel sheet holds that many in total and the header takes one, so
  // the data is one row too long.
  prueba::ejecutar(s, "CREATE OR REPLACE TABLE cmp_nuevas AS SELECT range::VARCHAR AS id FROM range(1048576)");
  auto r = guardar_comparacion(s, dir / "old.xlsx", {});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "“Added” has 1048576 rows and Excel allows only 1048575.");
  EXPECT_EQ(leer_todo(dir / "old.xlsx"), "precious");
  EXPECT_EQ(dir.nombres(), Nombres{"old.xlsx"});
}

// Under a file-size limit the workbook is not saved: an error, the old file as it was and
// nothing left beside it nor in the temporary folder.
TEST_F(LibroComparacion, BajoLimiteDeTamano) {
  comparar();
  prueba::escribir_archivo(dir / "old.xlsx", "precious");
  const auto temporal = dir.ruta() / "tmp";
  std::filesystem::create_directories(temporal);
  prueba::ejecutar(s,
                   "CREATE OR REPLACE TABLE cmp_nuevas AS SELECT range::VARCHAR AS id, "
                   "'a value long enough to matter' AS v FROM range(20000)");
  // The child process has only the calling thread: the database runs the queries on it alone.
  prueba::ejecutar(s, "SET threads TO 1");
  // The limit and TMPDIR change the child alone, so the parent can check the files freely. The
  // outcome returns as text because a failed assertion in the child would not reach the parent's
  // test.
  auto t = prueba::en_hijo_con_limite(16384, [&] {
    ::setenv("TMPDIR", temporal.c_str(), 1);
    auto r = guardar_comparacion(s, dir / "old.xlsx", Resumen{{"Rows", "3"}});
    return r ? std::string("ok") : r.error();
  });
  EXPECT_EQ(t, "File too large (os error 27)");
  EXPECT_EQ(leer_todo(dir / "old.xlsx"), "precious");
  // The folder "tmp" is listed because this test made it inside the scratch folder.
  EXPECT_EQ(dir.nombres(), (Nombres{"old.xlsx", "tmp"}));
  EXPECT_TRUE(std::filesystem::is_empty(temporal));
}

}  // namespace
}  // namespace hk
