/*
 * Exercises comparing two files and saving the comparison, from the JSON command to the result
 * tables and the workbook. Files are opened first and get the ids t1 and t2, which the plan given
 * to comparar then names. A comparison leaves tables that vista can show, and exportar_comparacion
 * needs one to have run. Answers carry an ok or an error member. The last test sends the same
 * sequence through the command runner, one JSON object per line.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "shell/apoyo_app.h"

namespace hk {
namespace {

using prueba::AppDePrueba;

// Two CSV files opened through the dispatcher as t1 and t2.
void abrir_dos(AppDePrueba& a) {
  // Each id shows one outcome: 1 has the same price written two ways, 2 changes in both fields, 3
  // exists just in the older file and 4 just in the newer. The headers name and Name differ in
  // case and still pair up.
  auto v = a.dir.escribir("v.csv", "id,name,price\n1,Ann,12.50\n2,Bob,10\n3,Cy,5\n");
  auto n = a.dir.escribir("n.csv", "id,Name,price\n1,Ann,$12.5\n2,BOB,11\n4,Dee,1\n");
  // The ids are t1 and t2 only on an app that has opened nothing yet, so this goes first in a
  // test.
  ASSERT_EQ(a.llamar("abrir", {{"ruta", v}})["ok"]["id"], "t1");
  ASSERT_EQ(a.llamar("abrir", {{"ruta", n}})["ok"]["id"], "t2");
}

TEST(ComandoComparar, RespondeElInformeEnSuFormaYLasVistas) {
  AppDePrueba a;
  abrir_dos(a);
  // The positional form, without the members that have defaults.
  json r = a.llamar("comparar", {{"plan", json::parse(R"(["t1","t2",[{"izq":"id","der":"id"}]])")}});
  ASSERT_TRUE(r.contains("ok")) << r;
  // Compared as text, so the order of the members counts too. Row 1 is equal although 12.50 became
  // $12.5, which is the one in mismo_valor. Row 2 gives two changed cells, and Bob to BOB is
  // counted both there and in solo_mayusculas.
  EXPECT_EQ(r["ok"].dump(),
            R"({"filas_viejo":3,"filas_nuevo":3,"iguales":1,"cambiadas":1,"nuevas":1,"borradas":1,)"
            R"("celdas_cambiadas":2,"mismo_valor":1,"repetidas_viejo":0,"repetidas_nuevo":0,"sin_clave_viejo":0,)"
            R"("sin_clave_nuevo":0,"solo_mayusculas":1,"vacio_vs_nulo":0,"columnas":["Name","price"],)"
            R"("solo_viejo":[],"solo_nuevo":[],"columnas_ambiguas":[],)"
            R"("por_columna":[{"columna":"Name","cambios":1},{"columna":"price","cambios":1}]})");
  // One row for each changed cell, so key 2 appears twice. Field carries the newer file's
  // spelling, Name.
  EXPECT_EQ(a.llamar("vista", {{"id", "cmp_cambios"}})["ok"],
            json::parse(R"({"columnas":["Key","Field","Before","After"],"filas":[["2","Name","Bob","BOB"],)"
                        R"(["2","price","10","11"]],"total":2})"));
  EXPECT_EQ(a.llamar("vista", {{"id", "cmp_nuevas"}})["ok"]["filas"], json::parse(R"([["4","Dee","1"]])"));
  EXPECT_EQ(a.llamar("vista", {{"id", "cmp_borradas"}})["ok"]["filas"], json::parse(R"([["3","Cy","5"]])"));
}

TEST(ComandoComparar, ArgumentosYRechazos) {
  AppDePrueba a;
  abrir_dos(a);
  struct Caso {
    json args;
    const char* error;
  } casos[] = {
      {json::object(), "missing"},
      {{{"plan", json::parse(R"({"viejo":"t1","nuevo":"t2"})")}}, "missing field `claves`"},
      {{{"plan", json::parse(R"(["t1","t2"])")}}, "invalid length 2, expected struct PlanComparar with 5 elements"},
      {{{"plan", json::parse(R"({"viejo":"t1","nuevo":"t2","claves":[],"ignorar_espacios":null})")}}, "invalid type"},
      {{{"plan", json::parse(R"({"viejo":"t1","nuevo":"t1","claves":[]})")}}, "Choose two different files to compare."},
      {{{"plan", json::parse(R"({"viejo":"t1","nuevo":"t2","claves":[]})")}},
       "Choose the field that identifies each row (for example, the ID)."},
      {{{"plan", json::parse(R"({"viejo":"t1","nuevo":"t2","claves":[["id","ID"]]})")}}, "“n.csv” has no column “ID”."},
  };
  // The plan with t1 on both sides has no keys either, yet the answer is about the files: that
  // check comes before the one on keys. The last case shows that a key column must match in case,
  // since the file has id and the plan asks for ID.
  for (const auto& c : casos) {
    json r = a.llamar("comparar", c.args);
    ASSERT_TRUE(r.contains("error")) << r;
    EXPECT_NE(r["error"].get<std::string>().find(c.error), std::string::npos) << r["error"];
  }
  // Before any comparison, its tables do not exist yet.
  json v = a.llamar("vista", {{"id", "cmp_cambios"}});
  // The files are open but nothing has been compared, so showing a result table fails with its
  // name in the message.
  ASSERT_TRUE(v.contains("error"));
  EXPECT_NE(v["error"].get<std::string>().find("cmp_cambios"), std::string::npos);
  a.envenenar_motor();
  // This plan is a valid one, so the answer comes from the state of the engine and not from the
  // arguments.
  EXPECT_EQ(a.llamar("comparar", {{"plan", json::parse(R"(["t1","t2",[["id","id"]]])")}})["error"],
            "Something went wrong inside Halvenkit Data. Please close it and open it again.");
}

TEST(ComandoExportarComparacion, EscribeElLibroYLeeSusArgumentos) {
  AppDePrueba a;
  abrir_dos(a);
  std::string ruta = a.dir.ruta("cmp.xlsx");
  // Path and summary are acceptable here; what is lacking is a comparison. The refusal must also
  // leave no file behind.
  json r = a.llamar("exportar_comparacion", {{"ruta", ruta}, {"resumen", json::array()}});
  ASSERT_TRUE(r.contains("error")) << r;
  EXPECT_FALSE(std::filesystem::exists(ruta));
  ASSERT_TRUE(a.llamar("comparar", {{"plan", json::parse(R"(["t1","t2",[["id","id"]]])")}}).contains("ok"));
  // The summary is a list of pairs of strings. Success has no value to return, so ok is null.
  r = a.llamar("exportar_comparacion", {{"ruta", ruta}, {"resumen", json::parse(R"([["Rows","3"],["Key","id"]])")}});
  EXPECT_EQ(r, json::parse(R"({"ok":null})"));
  EXPECT_TRUE(std::filesystem::exists(ruta));
  struct Caso {
    json resumen;
    const char* error;
  } casos[] = {
      {json::parse(R"([["a"]])"), "invalid length 1, expected a tuple of size 2"},
      {json::parse(R"([["a","b","c"]])"), "invalid length 3, expected a tuple of size 2"},
      {json::parse(R"([["a",1]])"), "invalid type: integer `1`, expected a string"},
      {json::parse(R"(["ab"])"), "expected a tuple of size 2"},
      {json::parse(R"({"a":"b"})"), "expected a sequence"},
  };
  // A comparison exists and the path is good, so the summary alone is at fault in each case, and
  // the error must name that argument. The string "ab" is not taken as a pair although it has two
  // characters.
  for (const auto& c : casos) {
    json e = a.llamar("exportar_comparacion", {{"ruta", ruta}, {"resumen", c.resumen}});
    ASSERT_TRUE(e.contains("error")) << e;
    EXPECT_NE(e["error"].get<std::string>().find(c.error), std::string::npos) << e["error"];
    EXPECT_NE(e["error"].get<std::string>().find("`resumen`"), std::string::npos) << e["error"];
  }
  // The extension is refused even with a valid summary and a comparison at hand.
  EXPECT_EQ(a.llamar("exportar_comparacion", {{"ruta", a.dir.ruta("x.xls")}, {"resumen", json::array()}})["error"],
            "A comparison is saved as an Excel workbook (.xlsx).");
}

// The command runner drives both commands.
TEST(ComandoComparar, PorElEjecutorDeOrdenes) {
  prueba::CarpetaTemporal dir;
  // Row 1 is equal, row 2 changes only in letter case and row 3 is new, which gives the 1, 1 and 1
  // expected below.
  auto v = dir.escribir("v.csv", "id,x\n1,a\n2,b\n");
  auto n = dir.escribir("n.csv", "id,x\n1,a\n2,B\n3,c\n");
  std::string libro = dir.ruta("c.xlsx");
  auto entrada = dir.escribir(
      "entrada.jsonl",
      json{{"cmd", "abrir"}, {"args", {{"ruta", v}}}}.dump() + "\n" +
          json{{"cmd", "abrir"}, {"args", {{"ruta", n}}}}.dump() + "\n" +
          R"({"cmd":"comparar","args":{"plan":{"viejo":"t1","nuevo":"t2","claves":[{"izq":"id","der":"id"}]}}})" +
          "\n" +
          json{{"cmd", "exportar_comparacion"},
               {"args", {{"ruta", libro}, {"resumen", json::array({json::array({"a", "b"})})}}}}
              .dump() +
          "\n");
  // The configuration folder is pointed at the temporary one, so the run neither reads nor changes
  // the user's own settings. The single quotes keep paths with spaces in one piece.
  std::string orden = "XDG_CONFIG_HOME='" + dir.ruta().string() + "' '" + std::string(HK_CMD) + "' < '" + entrada + "'";
  auto [estado, salida] = prueba::ejecutar_orden(orden);
  EXPECT_EQ(estado, 0);
  // Skips the first two lines, the answers to the two abrir commands: the inner find ends the
  // first line, the outer one the second, and the text after it is kept.
  auto lineas = salida.substr(salida.find('\n', salida.find('\n') + 1) + 1);
  EXPECT_EQ(lineas,
            R"({"ok":{"filas_viejo":2,"filas_nuevo":3,"iguales":1,"cambiadas":1,"nuevas":1,"borradas":0,)"
            R"("celdas_cambiadas":1,"mismo_valor":0,"repetidas_viejo":0,"repetidas_nuevo":0,"sin_clave_viejo":0,)"
            R"("sin_clave_nuevo":0,"solo_mayusculas":1,"vacio_vs_nulo":0,"columnas":["x"],"solo_viejo":[],)"
            R"("solo_nuevo":[],"columnas_ambiguas":[],"por_columna":[{"columna":"x","cambios":1}]}})"
            "\n{\"ok\":null}\n");
  EXPECT_TRUE(std::filesystem::exists(libro));
}

}  // namespace
}  // namespace hk
