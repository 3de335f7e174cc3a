/*
 * Exports tables as CSV and compares the files byte by byte, from the text of one field up to
 * whole exports with their refusals and failures. The fixture's exportar() builds a request in the
 * scratch folder and passes it to exportar_origen, which answers the row count or an error. Tests
 * then read the file and list the folder, so that leftovers show too. Some also try .xlsx, but
 * just to see it refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apoyo_exportar.h"
#include "exportar/escritor_csv.h"
#include "exportar/exportar.h"

namespace hk {
namespace {

using prueba::abrir_tabla;
using prueba::leer_todo;

TEST(CampoCsv, GuardaYComillas) {
  struct Caso {
    char32_t sep;
    bool guarda;
    std::string entrada;
    std::string salida;
  };
  // The guard puts an apostrophe before text that a spreadsheet could run as a formula. Plain
  // signed numbers such as -5 stay, while -5+(3) gets one. It is added before quoting, so =a,b
  // becomes "'=a,b" with the apostrophe inside the quotes. A field is quoted when it holds the
  // separator in use, a quote or a line break: 1,5 is quoted with a comma as separator but not
  // with a semicolon. § takes two bytes in UTF-8 and still counts as one separator.
  const std::vector<Caso> casos = {
      {U',', true, "=SUM(A1)", "'=SUM(A1)"},
      {U',', true, "-5", "-5"},
      {U',', true, "-5+(3)", "'-5+(3)"},
      {U',', true, "@home", "'@home"},
      {U',', true, "a,b", "\"a,b\""},
      {U',', true, "=a,b", "\"'=a,b\""},
      {U',', true, "say \"hi\"", "\"say \"\"hi\"\"\""},
      {U',', true, "+1", "+1"},
      {U',', true, "+1|2", "'+1|2"},
      {U',', true, "-a!", "'-a!"},
      {U',', true, "+", "+"},
      {U',', true, "\tx", "'\tx"},
      {U',', true, "\rx", "\"'\rx\""},
      {U',', true, "\nx", "\"\nx\""},
      {U',', true, " =x", " =x"},
      {U',', true, "", ""},
      {U',', false, "=SUM(A1)", "=SUM(A1)"},
      {U',', false, "=a,b", "\"=a,b\""},
      {U';', true, "1,5", "1,5"},
      {U';', true, "1;5", "\"1;5\""},
      {U',', true, "1,5", "\"1,5\""},
      {U'\t', true, "a\tb", "\"a\tb\""},
      {U'|', true, "a|b", "\"a|b\""},
      {U'§', true, "a§b", "\"a§b\""},
      {U'§', true, "a b", "a b"},
  };
  for (const auto& c : casos) EXPECT_EQ(campo_csv(c.sep, c.guarda, c.entrada), c.salida) << c.entrada;
}

class ExportCsv : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rows bring a formula, a separator, a line break and a quote, plus NULL and an empty text
    // in the same column. One header looks like a formula too.
    abrir_tabla(s, "t1",
                "SELECT * FROM (VALUES ('1', '=SUM(A1)', NULL), ('2', 'a,b', ''), ('3', 'line\nbreak', 'x\"y')) "
                "v(\"id\", \"=Total\", \"nota\")");
  }
  // No column list means all the columns, which differs from an empty list: that one is refused.
  Resultado<uint64_t> exportar(const std::string& nombre, OpcionesCsv op = {},
                               std::optional<std::vector<ColumnaExport>> columnas = std::nullopt,
                               std::string origen = "t1") {
    return exportar_origen(s, PeticionExport{dir / nombre, std::move(columnas), std::move(origen)}, op);
  }
  Sesion s = prueba::nueva_sesion();
  prueba::CarpetaTemporal dir;
};

TEST_F(ExportCsv, BytesExactos) {
  auto n = exportar("out.csv");
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 3u);
  // Headers are guarded like values. NULL and the empty text both end as an empty field, so the
  // file does not tell them apart. The break inside row 3 adds a line but not a row, and the count
  // stays 3.
  EXPECT_EQ(leer_todo(dir / "out.csv"),
            "\xEF\xBB\xBF"
            "id,'=Total,nota\n"
            "1,'=SUM(A1),\n"
            "2,\"a,b\",\n"
            "3,\"line\nbreak\",\"x\"\"y\"\n");
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"out.csv"}));
}

TEST_F(ExportCsv, OpcionesApagadas) {
  OpcionesCsv op{.separador = U';', .encabezado = false, .bom = false, .proteger_formulas = false};
  // The extension does not choose the separator: this .tsv is written with the semicolon from the
  // options.
  auto n = exportar("data.tsv", op);
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(leer_todo(dir / "data.tsv"), "1;=SUM(A1);\n2;a,b;\n3;\"line\nbreak\";\"x\"\"y\"\n");
  OpcionesCsv tab{.separador = U'\t', .encabezado = true, .bom = false, .proteger_formulas = true};
  ASSERT_TRUE(exportar("tab.txt", tab).ok());
  EXPECT_EQ(leer_todo(dir / "tab.txt").substr(0, 16), "id\t'=Total\tnota\n");
}

TEST_F(ExportCsv, SinFilas) {
  abrir_tabla(s, "t2", "SELECT 'a' AS x, 'b' AS y WHERE false");
  auto n = exportar("vacio.CSV", {}, std::nullopt, "t2");
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 0u);
  EXPECT_EQ(leer_todo(dir / "vacio.CSV"), "\xEF\xBB\xBFx,y\n");
  // Without header, mark or rows the export still succeeds and leaves an empty file.
  ASSERT_TRUE(exportar("nada.csv", {.separador = U',', .encabezado = false, .bom = false, .proteger_formulas = true},
                       std::nullopt, "t2")
                  .ok());
  EXPECT_EQ(leer_todo(dir / "nada.csv"), "");
}

TEST_F(ExportCsv, ConListaDeColumnas) {
  // The list sets the order of the columns, and a new name is guarded as well. The mask leaves
  // NULL and empty text empty, so just the third row shows dots.
  auto n =
      exportar("m.csv", {}, std::vector<ColumnaExport>{{"nota", "Note", Accion::mask}, {"id", "=n", Accion::keep}});
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(leer_todo(dir / "m.csv"), "\xEF\xBB\xBFNote,'=n\n,1\n,2\n•••,3\n");
}

TEST_F(ExportCsv, RechazosAntesDeTocarArchivos) {
  // The table exists and is still refused: being in the database is not enough, it has to be
  // registered as open.
  prueba::ejecutar(s, "CREATE TABLE cmp_nuevas AS SELECT 1 AS a");
  struct Caso {
    std::string nombre;
    std::string origen;
    std::optional<std::vector<ColumnaExport>> columnas;
    std::string error;
  };
  // The source is checked first, then the columns, then the extension, as the x.pdf cases show by
  // failing on an earlier point. ".csv" is refused because a name that starts with its single dot
  // has no extension.
  const std::vector<Caso> casos = {
      {"x.csv", "cmp_nuevas", std::nullopt, "No open file with id cmp_nuevas."},
      {"x.csv", "resultado", std::nullopt, "There is no result yet: join the files first."},
      {"x.pdf", "t7", std::nullopt, "No open file with id t7."},
      {"x.pdf", "t1", std::vector<ColumnaExport>{}, "Choose at least one field to export."},
      {"x.pdf", "t1", std::vector<ColumnaExport>{{"zz", "z", Accion::keep}},
       "The field “zz” is not in the data anymore. Refresh and retry."},
      {"report.xlsx.bak", "t1", std::nullopt, "Choose a file name ending in .csv or .xlsx."},
      {".csv", "t1", std::nullopt, "Choose a file name ending in .csv or .xlsx."},
      {"noext", "t1", std::nullopt, "Choose a file name ending in .csv or .xlsx."},
      {"..", "t1", std::nullopt, "Choose a file name ending in .csv or .xlsx."},
  };
  for (const auto& c : casos) {
    auto r = exportar(c.nombre, {}, c.columnas, c.origen);
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(dir.nombres().empty());
  EXPECT_EQ(extension_export("/a/b.Xlsx"), "xlsx");
  EXPECT_EQ(extension_export("/a/b/"), std::nullopt);
}

TEST_F(ExportCsv, ResultadoYFilasAMontones) {
  // One row more than fits below a header in an Excel sheet. The .xlsx is refused before a file is
  // made, while the same rows go out as CSV.
  prueba::ejecutar(s, "CREATE TABLE resultado AS SELECT i::VARCHAR AS n FROM range(1048576) r(i)");
  auto x = exportar("grande.xlsx", {}, std::nullopt, "resultado");
  ASSERT_FALSE(x.ok());
  EXPECT_EQ(x.error(), "The result has 1048576 rows and Excel allows only 1048575. Save it as CSV.");
  EXPECT_TRUE(dir.nombres().empty());
  auto n = exportar("grande.csv", {.separador = U',', .encabezado = true, .bom = false, .proteger_formulas = true},
                    std::nullopt, "resultado");
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 1048576u);
  std::string t = leer_todo(dir / "grande.csv");
  // One line end per row, plus the header's.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 1048577);
}

TEST_F(ExportCsv, UnFalloDejaElArchivoViejo) {
  prueba::escribir_archivo(dir / "old.csv", "precious\n");
  ::chmod((dir / "old.csv").c_str(), 0640);
  // A cast that fails while rows are read, after the file was started.
  abrir_tabla(s, "t3", "SELECT CASE WHEN i < 5000 THEN 'ok' ELSE 'x' END AS v FROM range(10000) r(i)");
  // A view stores just the query, so creating it succeeds and the cast runs when the export reads
  // it.
  prueba::ejecutar(s, "CREATE VIEW malo AS SELECT CAST(v AS INTEGER)::VARCHAR AS v FROM t3");
  // Registered by hand, because abrir_tabla would create a table and so run the failing cast at
  // once.
  s.abiertas.push_back(Tabla{"malo", "malo", "", std::nullopt, {}, 0});
  auto r = exportar("old.csv", {}, std::nullopt, "malo");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("Could not convert"), std::string::npos) << r.error();
  EXPECT_EQ(leer_todo(dir / "old.csv"), "precious\n");
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"old.csv"}));

  // A complete export replaces it and keeps its permissions.
  ASSERT_TRUE(exportar("old.csv").ok());
  // Skips the three bytes of the byte order mark.
  EXPECT_EQ(leer_todo(dir / "old.csv").substr(3, 3), "id,");
  struct stat st {};
  ASSERT_EQ(::stat((dir / "old.csv").c_str(), &st), 0);
  // st_mode also carries the file type, so the mask keeps the permission bits alone.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ExportCsv, NoSePuedeCrear) {
  auto r = exportar("no/such/folder.csv");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Can't save the file: No such file or directory (os error 2)");
  // The name has a valid extension, so the export gets past that check and fails on the directory
  // itself.
  std::filesystem::create_directory(dir / "carpeta.csv");
  r = exportar("carpeta.csv");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Can't save the file: Is a directory (os error 21)");
}

TEST_F(ExportCsv, EnlaceSimbolicoSeSigue) {
  prueba::escribir_archivo(dir / "real.csv", "old\n");
  std::filesystem::create_symlink(dir / "real.csv", dir / "enlace.csv");
  // Renaming a new file over the link would replace the link and leave real.csv with its old text.
  // The checks ask for the opposite: the link stays and its target gets the export.
  ASSERT_TRUE(exportar("enlace.csv").ok());
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "enlace.csv"));
  EXPECT_EQ(leer_todo(dir / "real.csv").substr(3, 3), "id,");
}

}  // namespace
}  // namespace hk
