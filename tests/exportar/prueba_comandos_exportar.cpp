/*
 * Runs the export commands the way a page does, from JSON argument text to JSON or error text.
 * SetUp registers the commands in a table and opens "t1" in the app's session; llamar() then looks
 * a command up by name, parses the arguments and flattens the answer to one string that a test can
 * compare whole. Commands share the app, so preferences set in a test apply to its later exports,
 * and files land in the scratch folder.
 */
#include <gtest/gtest.h>

#include "apoyo_exportar.h"
#include "comandos.h"
#include "json_exportar.h"
#include "json_registros.h"

namespace hk {
namespace {

class ComandosExportar : public ::testing::Test {
 protected:
  void SetUp() override {
    registrar_comandos_exportar(tabla);
    // The handle ends with SetUp, so it is not held while a command runs.
    auto g = app.sesion.tomar();
    prueba::abrir_tabla(*g, "t1", "SELECT * FROM (VALUES ('Ann', '=1'), ('Bob', NULL)) v(\"Name\", \"F\")");
  }
  // The answer as the page receives it: the compact JSON text, or the error text.
  std::string llamar(const std::string& cmd, const std::string& args) {
    // An unknown name gives a text, so the comparison fails readably instead of calling through a
    // null pointer.
    const Comando* c = tabla.buscar(cmd);
    if (!c) return "<no command>";
    // The arguments must be valid JSON, since parse throws here otherwise.
    Respuesta r = (*c)(app, json::parse(args));
    return r ? json_compacto(*r) : "error: " + r.error();
  }
  TablaComandos tabla;
  prueba::CarpetaTemporal dir;
  // Built from dir, so it has to be declared after it.
  App app{dir.ruta() / "preferencias.json", prueba::nueva_sesion(), preferencias_de_fabrica()};
};

TEST_F(ComandosExportar, PreviaMask) {
  // A column comes as an object, with its keys in any order and extra ones ignored, or as an array
  // in the order origen, nombre, accion. ["F","G"] leaves the action out and is kept. The removed
  // "x" is not looked up, and the NULL in F stays null.
  EXPECT_EQ(llamar("previa_mask", R"({"origen":"t1","columnas":[{"origen":"Name","nombre":"N","accion":"mask"},)"
                                  R"(["F","G"],{"accion":"remove","nombre":"","origen":"x","otro":1}]})"),
            R"({"columnas":["N","G"],"filas":[["•••","=1"],["•••",null]],"total":2})");
  EXPECT_EQ(llamar("previa_mask", R"({"origen":"t1","columnas":[]})"), "error: Choose at least one field to export.");
  EXPECT_EQ(llamar("previa_mask", R"({"origen":"t9","columnas":[["Name","N"]]})"), "error: No open file with id t9.");
}

TEST_F(ComandosExportar, ErroresDeArgumentos) {
  // These fail while the arguments are read, before the session matters. An array needs two or
  // three elements: one is too short, four too long. A null action is an error, although leaving
  // it out means keep.
  const std::vector<std::pair<std::string, std::string>> casos = {
      {R"({"columnas":[]})",
       "error: invalid args `origen` for command `previa_mask`: command previa_mask missing "
       "required key origen"},
      {R"({"origen":"t1"})",
       "error: invalid args `columnas` for command `previa_mask`: command previa_mask missing "
       "required key columnas"},
      {R"({"origen":"t1","columnas":[{"origen":"Name","nombre":"N","accion":"Mask"}]})",
       "error: invalid args `columnas` for command `previa_mask`: unknown variant `Mask`, expected one of `keep`, "
       "`remove`, `mask`, `code`, `year`, `zip3`, `age90`, `birthyear`"},
      {R"({"origen":"t1","columnas":[{"origen":"Name","nombre":"N","accion":null}]})",
       "error: invalid args `columnas` for command `previa_mask`: invalid type: null, expected string or map"},
      {R"({"origen":"t1","columnas":[{"origen":"Name"}]})",
       "error: invalid args `columnas` for command `previa_mask`: missing field `nombre`"},
      {R"({"origen":"t1","columnas":[["Name"]]})",
       "error: invalid args `columnas` for command `previa_mask`: invalid length 1, expected struct ColumnaExport "
       "with 3 elements"},
      {R"({"origen":"t1","columnas":[["Name","N","keep",4]]})",
       "error: invalid args `columnas` for command `previa_mask`: invalid length 4, expected fewer elements in "
       "array"},
      {R"({"origen":"t1","columnas":["Name"]})",
       "error: invalid args `columnas` for command `previa_mask`: invalid type: string \"Name\", expected struct "
       "ColumnaExport"},
      {R"({"origen":"t1","columnas":{}})",
       "error: invalid args `columnas` for command `previa_mask`: invalid type: map, expected a sequence"},
  };
  for (const auto& [args, esperado] : casos) EXPECT_EQ(llamar("previa_mask", args), esperado) << args;
  // Here the path is present, so the wrong type of `origen` is reported. In the next call the path
  // is missing and is named first.
  EXPECT_EQ(llamar("exportar", R"({"ruta":"x.csv","origen":5})"),
            "error: invalid args `origen` for command `exportar`: invalid type: integer `5`, expected a string");
  EXPECT_EQ(llamar("exportar", R"({"columnas":null})"),
            "error: invalid args `ruta` for command `exportar`: command exportar missing required key ruta");
}

TEST_F(ComandosExportar, LeerAccionEnObjeto) {
  // An action may also be written as an object with the action as its key and null as its value.
  auto a = leer_accion(json::parse(R"({"zip3":null})"));
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(*a, Accion::zip3);
  auto c = leer_columna_export(json::parse(R"({"nombre":"n","origen":"o"})"));
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(*c, (ColumnaExport{"o", "n", Accion::keep}));
}

TEST_F(ComandosExportar, ExportarUsaLasPreferencias) {
  // All four options show up in the bytes below: semicolons, a header, no byte order mark, and =1
  // without an apostrophe.
  app.prefs.tomar()->csv = OpcionesCsv{.separador = U';', .encabezado = true, .bom = false, .proteger_formulas = false};
  std::string ruta = dir / "a.csv";
  // The answer is the number of data rows, without the header. A null column list means all the
  // columns.
  EXPECT_EQ(llamar("exportar", json{{"ruta", ruta}, {"origen", "t1"}, {"columnas", nullptr}}.dump()), "2");
  EXPECT_EQ(prueba::leer_todo(ruta), "Name;F\nAnn;=1\nBob;\n");
  // Without `origen` the source is the join result.
  EXPECT_EQ(llamar("exportar", json{{"ruta", ruta}}.dump()), "error: There is no result yet: join the files first.");
  EXPECT_EQ(llamar("exportar", json{{"ruta", ruta}, {"origen", "cmp_nuevas"}}.dump()),
            "error: No open file with id cmp_nuevas.");
}

TEST_F(ComandosExportar, InformeSoloConMaskYColumnas) {
  const std::string informe = "m - de-identification report.txt";
  json columnas = json::parse(R"([{"origen":"Name","nombre":"ID","accion":"code"},["F","F","remove"]])");
  std::string ruta = dir / "m.csv";
  // The report needs both the tool name in exact case and a column list. This call has the wrong
  // case, the next lacks the list, and the third has both. The checks that no report exists must
  // come before that third call, which creates it.
  EXPECT_EQ(llamar("exportar",
                   json{{"ruta", ruta}, {"origen", "t1"}, {"herramienta", "Mask"}, {"columnas", columnas}}.dump()),
            "2");
  EXPECT_FALSE(std::filesystem::exists(dir / informe));
  EXPECT_EQ(llamar("exportar", json{{"ruta", ruta}, {"origen", "t1"}, {"herramienta", "mask"}}.dump()), "2");
  EXPECT_FALSE(std::filesystem::exists(dir / informe));
  EXPECT_EQ(llamar("exportar",
                   json{{"ruta", ruta}, {"origen", "t1"}, {"herramienta", "mask"}, {"columnas", columnas}}.dump()),
            "2");
  std::string t = prueba::leer_todo(dir / informe);
  EXPECT_NE(t.find("File: m.csv\n"), std::string::npos);
  EXPECT_NE(t.find("Rows exported: 2\n"), std::string::npos);
  EXPECT_NE(t.find("  Name (exported as “ID”) → replaced with a code"), std::string::npos);
  EXPECT_NE(t.find("  F → REMOVED\n"), std::string::npos);
  std::string csv = prueba::leer_todo(ruta);
  // The preferences are untouched here, so the file starts with the three bytes of the mark. With
  // "ID" and the line end that makes six, and shows that the removed F left no header.
  EXPECT_EQ(csv.substr(0, 6), "\xEF\xBB\xBFID\n");
  // A failed export writes no report.
  EXPECT_EQ(
      llamar("exportar",
             json{{"ruta", dir / "z.pdf"}, {"origen", "t1"}, {"herramienta", "mask"}, {"columnas", columnas}}.dump()),
      "error: Choose a file name ending in .csv or .xlsx.");
  EXPECT_FALSE(std::filesystem::exists(dir / "z - de-identification report.txt"));
}

}  // namespace
}  // namespace hk
