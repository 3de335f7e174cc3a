// The data commands as the page calls them: open, analyse, join, preview, export.
#include <gtest/gtest.h>

#include "apoyo_app.h"

namespace hk {
namespace {

using prueba::AppDePrueba;

// A left join of t1 with t2 on the id columns. The flag decides whether leading zeros are ignored
// when keys are compared, so that "001" can match "1".
json plan_simple(bool ceros) {
  return {{"base", "t1"},
          {"pasos", json::array({{{"contra", "t1"},
                                  {"tabla", "t2"},
                                  {"tipo", "left"},
                                  {"claves", json::array({{{"izq", "id"}, {"der", "ID"}}})},
                                  {"limpieza", {{"ceros", ceros}}}}})}};
}

// The files are opened in this order because the plans refer to them as t1 and t2. The keys are
// chosen so that they match only once zeros are cleaned: 001 and 002 have a partner, 003 and 4
// have none.
struct Abiertos : AppDePrueba {
  Abiertos() {
    EXPECT_TRUE(
        llamar("abrir", {{"ruta", dir.escribir("a.csv", "id,nombre\n001,Ana\n002,Bob\n003,Cy\n")}}).contains("ok"));
    EXPECT_TRUE(
        llamar("abrir", {{"ruta", dir.escribir("b.csv", "ID,ciudad\n1,Oslo\n2,Lima\n4,Roma\n")}}).contains("ok"));
  }
};

TEST(ComandosDatos, AnalizarConYSinPlan) {
  Abiertos a;
  auto d = a.llamar("analizar", {{"plan", plan_simple(false)}});
  ASSERT_TRUE(d.contains("ok")) << d;
  EXPECT_EQ(d["ok"]["tablas"].size(), 2u);
  ASSERT_EQ(d["ok"]["chequeos"].size(), 1u);
  // Compared as plain text no key matches, but dropping the zeros would help. The check therefore
  // reports the join as fixable and suggests that cleaning.
  EXPECT_EQ(d["ok"]["chequeos"][0]["estado"], "arreglable");
  EXPECT_EQ(d["ok"]["chequeos"][0]["sugerida"]["ceros"], true);
  // A missing plan, a null one and one without steps must behave alike: the tables are described
  // and the list of checks is empty, not absent.
  for (const json& sin :
       {json::object(), json{{"plan", nullptr}}, json{{"plan", {{"base", "t1"}, {"pasos", json::array()}}}}}) {
    auto p = a.llamar("analizar", sin);
    ASSERT_TRUE(p.contains("ok")) << p;
    EXPECT_EQ(p["ok"]["tablas"].size(), 2u);
    EXPECT_EQ(p["ok"]["chequeos"], json::array());
  }
  EXPECT_EQ(a.llamar("analizar", {{"plan", json::array({"t1"})}})["error"],
            "invalid args `plan` for command `analizar`: invalid length 1, expected struct Plan with 4 elements");
}

TEST(ComandosDatos, UnirVerYExportar) {
  Abiertos a;
  auto u = a.llamar("unir", {{"plan", plan_simple(true)}});
  ASSERT_TRUE(u.contains("ok")) << u;
  // The left join keeps the three rows of t1. Two of them find a partner, 003 stays with empty
  // fields, and the row with 4 from t2 is dropped.
  EXPECT_EQ(u["ok"]["filas"], 3);
  EXPECT_EQ(u["ok"]["pasos"][0]["unidas_izq"], 2);
  auto v = a.llamar("vista", {{"id", "resultado"}});
  ASSERT_TRUE(v.contains("ok")) << v;
  EXPECT_EQ(v["ok"]["total"], 3);
  auto destino = (a.dir.ruta() / "out.csv").string();
  // The command answers with the number of rows written.
  ASSERT_EQ(a.llamar("exportar", {{"ruta", destino}, {"columnas", nullptr}}), (json{{"ok", 3}}));
  std::string csv = prueba::leer_todo(destino);
  // The file starts with the UTF-8 byte order mark, which lets spreadsheet programs recognise the
  // encoding.
  EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
  // The keys keep their own spelling, 001 on one side and 1 on the other, so cleaning affects the
  // comparison and not the data.
  EXPECT_NE(csv.find("001,Ana,1,Oslo"), std::string::npos) << csv;
  // Output names that repeat regardless of case are refused, and the old result stays.
  json repetido = plan_simple(true);
  repetido["columnas"] = json::array({{{"tabla", "t1"}, {"columna", "id"}, {"nombre", "Clave"}},
                                      {{"tabla", "t2"}, {"columna", "ID"}, {"nombre", "CLAVE"}}});
  auto r = a.llamar("unir", {{"plan", repetido}});
  EXPECT_EQ(r["error"], "Two fields are named “CLAVE”. Give each one a different name.");
  EXPECT_EQ(a.llamar("vista", {{"id", "resultado"}})["ok"]["total"], 3);
}

TEST(ComandosDatos, MascaraPreviaYExportacionConInforme) {
  Abiertos a;
  json columnas = json::array({{{"origen", "id"}, {"nombre", "id"}, {"accion", "code"}},
                               {{"origen", "nombre"}, {"nombre", "n"}, {"accion", "mask"}}});
  auto p = a.llamar("previa_mask", {{"origen", "t1"}, {"columnas", columnas}});
  ASSERT_TRUE(p.contains("ok")) << p;
  EXPECT_EQ(p["ok"]["columnas"], json::array({"id", "n"}));
  // rfind() with position 0 tests for a prefix: it returns 0 only if the text starts with "ID-".
  EXPECT_EQ(p["ok"]["filas"][0][0].get<std::string>().rfind("ID-", 0), 0u);
  auto destino = (a.dir.ruta() / "datos.xlsx").string();
  // Exporting through this tool also writes a report beside the data file, named after it without
  // the extension.
  auto e = a.llamar("exportar", {{"ruta", destino}, {"origen", "t1"}, {"herramienta", "mask"}, {"columnas", columnas}});
  ASSERT_EQ(e, (json{{"ok", 3}}));
  EXPECT_TRUE(std::filesystem::exists(destino));
  EXPECT_TRUE(std::filesystem::exists(a.dir.ruta() / "datos - de-identification report.txt"));
  // Comes last because after this the commands answer with the fixed error. The same export worked
  // a moment ago, so the engine's state is the only difference.
  a.envenenar_motor();
  EXPECT_EQ(a.llamar("exportar", {{"ruta", destino}})["error"], kMensajeEnvenenado);
  EXPECT_EQ(a.llamar("unir", {{"plan", plan_simple(false)}})["error"], kMensajeEnvenenado);
}

}  // namespace
}  // namespace hk
