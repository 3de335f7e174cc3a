/*
 * Runs whole comparisons of two opened tables and checks both the counters that come back and the
 * three result tables left in the session. The tests open an older file as t1 and a newer one as
 * t2, build a plan with the key columns, call comparar_versiones and read cmp_cambios, cmp_nuevas
 * and cmp_borradas through the helpers. The results stay in the session, so a second run in the
 * same test meets those of the first. The failure tests rely on this to see what a broken run
 * leaves behind.
 */
#include <gtest/gtest.h>

#include "comparar/apoyo_comparar.h"
#include "comparar/comparar_versiones.h"

namespace hk {
namespace {

using prueba::abrir_tabla;
using prueba::Celda;
using prueba::contenido;
using prueba::ejecutar;
using prueba::Filas;
using prueba::tablas_cmp;
using Nombres = std::vector<std::string>;

const Celda N = std::nullopt;

// In each key pair the first name is looked up in t1, the older side, and the second in t2. By
// default outer spaces are ignored and leading zeros in keys are kept.
PlanComparar plan(std::vector<Clave> claves, Limpieza l = {}, bool ignorar = true) {
  return PlanComparar{"t1", "t2", std::move(claves), l, ignorar};
}

const Nombres kResultados = {"cmp_borradas", "cmp_cambios", "cmp_nuevas"};

class Comparar : public ::testing::Test {
 protected:
  // An older and a newer version with every kind of difference.
  void abrir_par() {
    // Key 7 stands three times here and twice in the newer table, so one row is left without a
    // partner. The empty id gives no key, and 1,000.50 must meet the 1000.5 of the other side.
    abrir_tabla(s, "t1", "old.csv", {"id", "Name", "Price", "City", "Gone"},
                {{"1", "Ann", "12.50", "Oslo", "g1"},
                 {"2", "Bob", "10", "Rome", "g2"},
                 {"3", "Cy", "5", "Paris", "g3"},
                 {"4", "Dee", "7", N, "g4"},
                 {"", "Blank", "1", "X", "g5"},
                 {"7", "K1", "1", "A", "g"},
                 {"7", "K2", "2", "B", "g"},
                 {"7", "K3", "3", "C", "g"},
                 {"1,000.50", "M", "1", "Q", "g"}});
    abrir_tabla(s, "t2", "new.csv", {"id", "name", "Price", "City", "Extra"},
                {{"1", "Ann", "$12.5", "Oslo ", "e"},
                 {"2", "BOB", "11", "Rome", "e"},
                 {"4", "Dee", "7", "N/A", "e"},
                 {"7", "K1", "1", "A", "e"},
                 {"7", "K2x", "2", "B", "e"},
                 {"5", "New", "9", "Z", "e"},
                 {"n/a", "NoKey", "1", "Y", "e"},
                 {"1000.5", "M", "1", "Q", "e"}});
  }
  // googletest builds a new fixture object for each test, so no table passes from one test to the
  // next.
  Sesion s = prueba::nueva_sesion();
};

TEST_F(Comparar, CuentaCadaClaseDeDiferencia) {
  abrir_par();
  auto r = comparar_versiones(s, plan({{"id", "id"}}));
  ASSERT_TRUE(r.ok()) << r.error();
  // The counters below add up to these totals: 3 equal, 3 changed, 2 deleted and 1 without key
  // make 9 older rows; 3 equal, 3 changed, 1 new and 1 without key make 8 newer ones.
  EXPECT_EQ(r->filas_viejo, 9u);
  EXPECT_EQ(r->filas_nuevo, 8u);
  EXPECT_EQ(r->iguales, 3u);
  EXPECT_EQ(r->cambiadas, 3u);
  EXPECT_EQ(r->nuevas, 1u);
  EXPECT_EQ(r->borradas, 2u);
  // Row 2 gives two changed cells, rows 4 and 7 one each. 12.50 against $12.5 is no change but
  // counts in mismo_valor, while "Oslo " loses its space first and counts nowhere.
  EXPECT_EQ(r->celdas_cambiadas, 4u);
  EXPECT_EQ(r->mismo_valor, 1u);
  // Counts repeated keys, not rows: 7 counts once on each side, though it covers three older rows
  // and two newer ones.
  EXPECT_EQ(r->repetidas_viejo, 1u);
  EXPECT_EQ(r->repetidas_nuevo, 1u);
  EXPECT_EQ(r->sin_clave_viejo, 1u);
  EXPECT_EQ(r->sin_clave_nuevo, 1u);
  EXPECT_EQ(r->solo_mayusculas, 1u);
  EXPECT_EQ(r->vacio_vs_nulo, 1u);
  EXPECT_EQ(r->columnas, (Nombres{"name", "Price", "City"}));
  EXPECT_EQ(r->solo_viejo, Nombres{"Gone"});
  EXPECT_EQ(r->solo_nuevo, Nombres{"Extra"});
  EXPECT_TRUE(r->columnas_ambiguas.empty());
  // Ordered by falling count and then by name, which puts City before Price although the files
  // have them the other way round.
  EXPECT_EQ(r->por_columna, (std::vector<CambiosColumna>{{"name", 2}, {"City", 1}, {"Price", 1}}));

  EXPECT_EQ(contenido(s, "cmp_cambios"), (Filas{{"2", "Price", "10", "11"},
                                                {"2", "name", "Bob", "BOB"},
                                                {"4", "City", N, "N/A"},
                                                {"7", "name", "K2", "K2x"}}));
  EXPECT_EQ(contenido(s, "cmp_nuevas"), (Filas{{"5", "New", "9", "Z", "e"}}));
  // Rows that share a key are paired in file order, K1 with K1 and K2 with K2x, which leaves K3 as
  // deleted.
  EXPECT_EQ(contenido(s, "cmp_borradas"), (Filas{{"3", "Cy", "5", "Paris", "g3"}, {"7", "K3", "3", "C", "g"}}));
  // Only the three results stay; the scratch tables are gone.
  EXPECT_EQ(tablas_cmp(s), kResultados);
}

TEST_F(Comparar, ComprobacionesEnOrdenSinTocarNada) {
  abrir_par();
  struct Caso {
    PlanComparar plan;
    const char* error;
  };
  // Some cases hold several mistakes, and the message shows which check comes first: t9 is
  // reported before t8, and comparing t1 with itself before the absent key. Key names must match
  // to the letter, so ID is not found although id exists.
  const Caso casos[] = {
      {{"t9", "t8", {}, {}, true}, "No open file with id t9."},
      {{"t1", "t8", {}, {}, true}, "No open file with id t8."},
      {{"t1", "t1", {}, {}, true}, "Choose two different files to compare."},
      {{"t1", "t2", {}, {}, true}, "Choose the field that identifies each row (for example, the ID)."},
      {{"t1", "t2", {{"ID", "id"}}, {}, true}, "“old.csv” has no column “ID”."},
      {{"t1", "t2", {{"id", "Name"}}, {}, true}, "“new.csv” has no column “Name”."},
      {{"t1", "t2", {{"id", "id"}, {"Name", "nope"}}, {}, true}, "“new.csv” has no column “nope”."},
  };
  for (const auto& c : casos) {
    auto r = comparar_versiones(s, c.plan);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(tablas_cmp(s).empty());
}

TEST_F(Comparar, ClavesCanonicasYLimpieza) {
  abrir_tabla(s, "t1", "a.csv", {"k", "v"}, {{"1,000.50", "a"}, {"007", "b"}, {"+5", "c"}, {"-0.0", "d"}});
  abrir_tabla(s, "t2", "b.csv", {"k", "v"}, {{"1000.5", "a"}, {"7", "b"}, {"5", "c"}, {"0", "d"}});
  // 1,000.50, +5 and -0.0 become 1000.5, 5 and 0 and find their partners. 007 stays as it is, so
  // it counts as deleted and 7 as new until ceros is set below.
  auto r = comparar_versiones(s, plan({{"k", "k"}}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->iguales, 3u);
  EXPECT_EQ(r->nuevas, 1u);
  EXPECT_EQ(r->borradas, 1u);
  Limpieza ceros;
  ceros.ceros = true;
  r = comparar_versiones(s, plan({{"k", "k"}}, ceros));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->iguales, 4u);
  EXPECT_EQ(r->nuevas, 0u);
}

TEST_F(Comparar, DosColumnasDeClave) {
  abrir_tabla(s, "t1", "a.csv", {"a", "b", "v"}, {{"x", "1", "old"}, {"x", N, "p"}, {"y", "2", "same"}});
  abrir_tabla(s, "t2", "b.csv", {"A", "B", "v"}, {{"x", "1", "new"}, {"", "3", "q"}, {"y", "2", "same"}});
  auto r = comparar_versiones(s, plan({{"a", "A"}, {"b", "B"}}));
  ASSERT_TRUE(r.ok()) << r.error();
  // One missing part is enough to leave a row without key, whether null or empty. Such rows are
  // counted apart and are neither new nor deleted.
  EXPECT_EQ(r->sin_clave_viejo, 1u);
  EXPECT_EQ(r->sin_clave_nuevo, 1u);
  EXPECT_EQ(r->nuevas + r->borradas, 0u);
  EXPECT_EQ(r->columnas, Nombres{"v"});
  EXPECT_EQ(contenido(s, "cmp_cambios"), (Filas{{"x + 1", "v", "old", "new"}}));
}

TEST_F(Comparar, ColumnasAmbiguasYSinColumnasComunes) {
  abrir_tabla(s, "t1", "a.csv", {"id", "Sq Ft", "sq_ft"}, {{"1", "5", "6"}, {"2", "7", "8"}});
  abrir_tabla(s, "t2", "b.csv", {"id", "SqFt"}, {{"1", "9"}, {"2", "7"}});
  auto r = comparar_versiones(s, plan({{"id", "id"}}));
  ASSERT_TRUE(r.ok()) << r.error();
  // Both older names normalise to sqft and compete for one newer column, so none of the three is
  // paired. With nothing to compare, rows that share a key count as equal, and the result tables
  // are still created.
  EXPECT_TRUE(r->columnas.empty());
  EXPECT_EQ(r->columnas_ambiguas, (Nombres{"Sq Ft", "sq_ft"}));
  EXPECT_EQ(r->solo_viejo, (Nombres{"Sq Ft", "sq_ft"}));
  EXPECT_EQ(r->solo_nuevo, Nombres{"SqFt"});
  EXPECT_EQ(r->celdas_cambiadas, 0u);
  EXPECT_EQ(r->iguales, 2u);
  EXPECT_TRUE(r->por_columna.empty());
  EXPECT_TRUE(contenido(s, "cmp_cambios").empty());
  EXPECT_EQ(tablas_cmp(s), kResultados);
}

TEST_F(Comparar, EspaciosIgnoradosONo) {
  abrir_tabla(s, "t1", "a.csv", {"id", "v"}, {{"1", "abc"}, {"2", ""}});
  abrir_tabla(s, "t2", "b.csv", {"id", "v"}, {{"1", "abc "}, {"2", N}});
  auto r = comparar_versiones(s, plan({{"id", "id"}}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->celdas_cambiadas, 0u);
  r = comparar_versiones(s, plan({{"id", "id"}}, {}, false));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->celdas_cambiadas, 2u);
  // A trailing space is not a case difference, and empty against null is not what vacio_vs_nulo
  // counts.
  EXPECT_EQ(r->solo_mayusculas + r->vacio_vs_nulo, 0u);
  EXPECT_EQ(contenido(s, "cmp_cambios"), (Filas{{"1", "v", "abc", "abc "}, {"2", "v", "", N}}));
}

// The same comparison with the data's own column named rowid, out of order, and named
// otherwise: the results are the same.
TEST_F(Comparar, UnaColumnaRowidEsDatoComoOtra) {
  // The first column disagrees with the file order. If it decided the order of the repeated k4,
  // the newer row with 0 would come before the one with 3, and f instead of d would meet the older
  // d.
  const Filas viejo = {{"9", "k1", "a"}, {"0", "k2", "b"}, {"5", "k3", "c"}, {"1", "k4", "d"}, {"1", "k4", "e"}};
  const Filas nuevo = {{"3", "k4", "d"}, {"8", "k9", "z"}, {"2", "k1", "A"}, {"7", "k2", "b"}, {"0", "k4", "f"}};
  Filas cambios[2], nuevas[2], borradas[2];
  const char* nombres[2] = {"RowId", "r"};
  for (int i = 0; i < 2; ++i) {
    Sesion x = prueba::nueva_sesion();
    abrir_tabla(x, "t1", "a.csv", {nombres[i], "k", "v"}, viejo);
    abrir_tabla(x, "t2", "b.csv", {nombres[i], "k", "v"}, nuevo);
    auto r = comparar_versiones(x, plan({{"k", "k"}}));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->repetidas_viejo, 1u);
    cambios[i] = contenido(x, "cmp_cambios");
    nuevas[i] = contenido(x, "cmp_nuevas");
    borradas[i] = contenido(x, "cmp_borradas");
  }
  for (auto& f : cambios[1])
    if (f[1] == "r") f[1] = "RowId";
  EXPECT_EQ(cambios[0], cambios[1]);
  EXPECT_EQ(nuevas[0], nuevas[1]);
  EXPECT_EQ(borradas[0], borradas[1]);
  EXPECT_EQ(cambios[0], (Filas{{"k1", "RowId", "9", "2"},
                               {"k1", "v", "a", "A"},
                               {"k2", "RowId", "0", "7"},
                               {"k4", "RowId", "1", "3"},
                               {"k4", "RowId", "1", "0"},
                               {"k4", "v", "e", "f"}}));
  EXPECT_EQ(nuevas[0], (Filas{{"8", "k9", "z"}}));
  EXPECT_EQ(borradas[0], (Filas{{"5", "k3", "c"}}));
}

// Only one side with a column named rowid: the other side's rows are numbered as usual.
TEST_F(Comparar, RowidEnUnSoloLado) {
  abrir_tabla(s, "t1", "a.csv", {"k", "v", "rowid"},
              {{"a", "1", "9"}, {"b", "2", "0"}, {"c", "3", "5"}, {"b", "4", "1"}});
  abrir_tabla(s, "t2", "b.csv", {"k", "v"}, {{"b", "2"}, {"d", "7"}, {"a", "5"}, {"b", "6"}});
  auto r = comparar_versiones(s, plan({{"k", "k"}}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->solo_viejo, Nombres{"rowid"});
  // The rows of b are paired by position, 2 with 2 and 4 with 6, so just the second pair shows a
  // change.
  EXPECT_EQ(contenido(s, "cmp_cambios"), (Filas{{"a", "v", "1", "5"}, {"b", "v", "4", "6"}}));
  EXPECT_EQ(contenido(s, "cmp_nuevas"), (Filas{{"d", "7"}}));
  EXPECT_EQ(contenido(s, "cmp_borradas"), (Filas{{"c", "3", "5"}}));
}

TEST_F(Comparar, UnFalloDejaLaComparacionAnteriorYNingunaTablaDeTrabajo) {
  abrir_par();
  ASSERT_TRUE(comparar_versiones(s, plan({{"id", "id"}})).ok());
  Filas cambios = contenido(s, "cmp_cambios"), nuevas = contenido(s, "cmp_nuevas"),
        borradas = contenido(s, "cmp_borradas");
  // An object of the database in the way of a later step makes the run fail there.
  ejecutar(s, "CREATE VIEW cmp__cand AS SELECT 1 AS x");
  // The key is now another column, so a run that got through would give different tables;
  // unchanged contents show that nothing was replaced.
  auto r = comparar_versiones(s, plan({{"Name", "name"}}));
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("cmp__cand"), std::string::npos) << r.error();
  EXPECT_EQ(contenido(s, "cmp_cambios"), cambios);
  EXPECT_EQ(contenido(s, "cmp_nuevas"), nuevas);
  EXPECT_EQ(contenido(s, "cmp_borradas"), borradas);
  EXPECT_EQ(tablas_cmp(s), (Nombres{"cmp__cand", "cmp_borradas", "cmp_cambios", "cmp_nuevas"}));

  // In the way of putting the results in place: still nothing changes.
  ejecutar(s,
           "DROP VIEW cmp__cand; CREATE VIEW cmp__igual_x AS SELECT 1 AS x; DROP TABLE cmp_nuevas; "
           "CREATE VIEW cmp_nuevas AS SELECT 'view' AS x");
  r = comparar_versiones(s, plan({{"Name", "name"}}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(contenido(s, "cmp_cambios"), cambios);
  EXPECT_EQ(contenido(s, "cmp_nuevas"), (Filas{{"view"}}));
  EXPECT_EQ(contenido(s, "cmp_borradas"), borradas);
  EXPECT_EQ(tablas_cmp(s), (Nombres{"cmp__igual_x", "cmp_borradas", "cmp_cambios", "cmp_nuevas"}));
}

TEST_F(Comparar, UnaSegundaComparacionReemplazaLasTres) {
  abrir_par();
  ASSERT_TRUE(comparar_versiones(s, plan({{"id", "id"}})).ok());
  auto r = comparar_versiones(s, plan({{"Name", "name"}}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->nuevas, contenido(s, "cmp_nuevas").size());
  EXPECT_EQ(r->borradas, contenido(s, "cmp_borradas").size());
  EXPECT_EQ(contenido(s, "cmp_cambios").size(), r->celdas_cambiadas);
  // Keys keep their case: BOB finds no Bob, so it is new, and in key order it precedes K2x, New
  // and NoKey.
  EXPECT_EQ(contenido(s, "cmp_nuevas")[0][1], "BOB");
}

// Names and values that look like SQL, templates or quoting stay data.
TEST_F(Comparar, NombresYValoresSonDatos) {
  const Nombres columnas = {"k'\"", "{0}", "{}; DROP TABLE t1; --", "$T select"};
  abrir_tabla(s, "t1", "a'b.csv", columnas,
              {{"{}", "a", "'); DROP TABLE t2; --", "x"}, {"k\"2", "{1}", "$P", "y"}, {"gone;", "1", "2", "3"}});
  abrir_tabla(s, "t2", "c\"d.csv", columnas,
              {{"{}", "b", "'); DROP TABLE t2; --", "x"}, {"k\"2", "{1}", "$T", "y"}, {"new'", "1", "2", "3"}});
  auto r = comparar_versiones(s, plan({{"k'\"", "k'\""}}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->columnas, (Nombres{"{0}", "{}; DROP TABLE t1; --", "$T select"}));
  EXPECT_EQ(contenido(s, "cmp_cambios"),
            (Filas{{"k\"2", "{}; DROP TABLE t1; --", "$P", "$T"}, {"{}", "{0}", "a", "b"}}));
  EXPECT_EQ(contenido(s, "cmp_nuevas"), (Filas{{"new'", "1", "2", "3"}}));
  EXPECT_EQ(contenido(s, "cmp_borradas"), (Filas{{"gone;", "1", "2", "3"}}));
  EXPECT_EQ(contenido(s, "t1").size(), 3u);
  EXPECT_EQ(contenido(s, "t2").size(), 3u);
  auto e = comparar_versiones(s, plan({{"{0}", "x'; --"}}));
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error(), "“c\"d.csv” has no column “x'; --”.");
}

}  // namespace
}  // namespace hk
