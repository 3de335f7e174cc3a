/*
 * Runs complete join plans on small tables through unir_plan and checks the table resultado, the
 * summary of each step and the error texts. A plan that is refused or fails must leave the earlier
 * resultado as it was and no temporary tables behind, so the failure tests first create a
 * resultado holding the word antes. The last test compares the result with a direct SQL join on
 * the cleaned keys, over many combinations of join kinds.
 */
#include <gtest/gtest.h>

#include "unir/apoyo_union.h"
#include "unir/expresion_limpieza.h"
#include "unir/union.h"

namespace hk {
namespace {

using prueba::abrir_columna;
using prueba::abrir_tabla;
using prueba::Celda;
using prueba::ejecutar;
using prueba::filas_distintas;
using prueba::nueva_sesion;
using prueba::tablas_temporales;

// contra is the table already in the chain and tabla the one being added. In each key pair the
// first column belongs to contra and the second to tabla.
Paso paso(const std::string& contra, const std::string& tabla, std::vector<Clave> claves,
          TipoUnion tipo = TipoUnion::left, Limpieza l = {}) {
  return Paso{contra, tabla, tipo, std::move(claves), l};
}

// Three tables: t1 a.csv (id, x), t2 b.csv (id, y), t3 c.csv (id).
Sesion tres_tablas() {
  Sesion s = nueva_sesion();
  abrir_tabla(s, "t1", "a.csv", {"id", "x"}, {{"1", "a"}, {"2", "b"}});
  // Key 1 is on both sides, 2 only in t1 and 3 only in t2, so matched and unmatched rows can be
  // told apart on each side.
  abrir_tabla(s, "t2", "b.csv", {"id", "y"}, {{"1", "p"}, {"3", "q"}});
  abrir_tabla(s, "t3", "c.csv", {"id"}, {{"1"}});
  return s;
}

struct CasoRechazo {
  const char* nombre;
  Plan plan;
  std::string error;
};

TEST(UnirPlan, ChequeosEnOrdenConSusTextos) {
  // Several plans break two rules at once, which fixes the order of the checks: the base comes
  // before the steps, the added table's id before that of contra, and "already in the chain"
  // before "not in the chain yet". Key columns are matched with their case, so ID is not id, while
  // output names are compared without it, so Valor and VALOR clash.
  const CasoRechazo casos[] = {
      {"base", {"resultado", {paso("t9", "t8", {})}, {}, false}, "No open file with id resultado."},
      {"sin_pasos", {"t1", {}, {}, false}, "Choose a file to join with."},
      {"tabla_antes_que_contra", {"t1", {paso("t9", "t8", {{"id", "id"}})}, {}, false}, "No open file with id t8."},
      {"contra", {"t1", {paso("t9", "t2", {{"id", "id"}})}, {}, false}, "No open file with id t9."},
      {"ya_en_cadena",
       {"t1", {paso("t1", "t1", {{"id", "id"}})}, {}, false},
       "Join 1: “a.csv” is already in the chain."},
      {"no_en_cadena",
       {"t1", {paso("t1", "t2", {{"id", "id"}}), paso("t3", "t3", {{"id", "id"}})}, {}, false},
       "Join 2: “c.csv” is not in the chain yet."},
      {"contra_fuera",
       {"t1", {paso("t1", "t2", {{"id", "id"}}), paso("t3", "t2", {{"id", "id"}})}, {}, false},
       "Join 2: “b.csv” is already in the chain."},
      {"contra_fuera_2",
       {"t1", {paso("t3", "t2", {{"id", "id"}})}, {}, false},
       "Join 1: “c.csv” is not in the chain yet."},
      {"sin_claves", {"t1", {paso("t1", "t2", {})}, {}, false}, "Join 1: choose the field to join on."},
      {"izq_falta", {"t1", {paso("t1", "t2", {{"ID", "id"}})}, {}, false}, "Join 1: “a.csv” has no column “ID”."},
      {"der_falta",
       {"t1", {paso("t1", "t2", {{"id", "id"}, {"x", "z"}})}, {}, false},
       "Join 1: “b.csv” has no column “z”."},
      {"nombres_repetidos",
       {"t1",
        {paso("t1", "t2", {{"id", "id"}})},
        std::vector<Salida>{{"t1", "x", "Valor"}, {"t2", "y", "VALOR"}},
        false},
       "Two fields are named “VALOR”. Give each one a different name."},
  };
  for (const auto& c : casos) {
    Sesion s = tres_tablas();
    // This table exists in the database during the first case too, yet it is refused as a base: a
    // plan can only start from an open file.
    ejecutar(s, "CREATE TABLE resultado AS SELECT 'antes' AS v");
    auto r = unir_plan(s, c.plan, c.plan.permitir_grande);
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error(), c.error) << c.nombre;
    EXPECT_EQ(tablas_temporales(s), 0) << c.nombre;
    auto antes = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM resultado WHERE v = 'antes'");
    EXPECT_TRUE(antes.ok() && *antes == 1) << c.nombre;
  }
}

TEST(UnirPlan, UnionIzquierdaConConteosYColumnasPorDefecto) {
  Sesion s = tres_tablas();
  auto r = unir_plan(s, {"t1", {paso("t1", "t2", {{"id", "id"}})}, {}, false}, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->filas, 2u);
  EXPECT_EQ(r->columnas, (std::vector<std::string>{"id (a)", "x", "id (b)", "y"}));
  // The sources run parallel to the column names, so entry 2 is where "id (b)" comes from.
  EXPECT_EQ(r->fuentes[2], (std::pair<std::string, std::string>{"t2", "id"}));
  ASSERT_EQ(r->pasos.size(), 1u);
  const ResumenPaso& p = r->pasos[0];
  EXPECT_EQ(p.contra, "t1");
  EXPECT_EQ(p.tabla, "t2");
  EXPECT_EQ(p.filas_izq, 2u);
  EXPECT_EQ(p.unidas_izq, 1u);
  EXPECT_EQ(p.solas_izq, 1u);
  EXPECT_EQ(p.unidas_der, 1u);
  // Counted even though a left join drops this row, so the summary can still report it.
  EXPECT_EQ(p.solas_der, 1u);
  // One matched pair plus one left row without a partner.
  EXPECT_EQ(p.filas_estimadas, 2u);
  EXPECT_EQ(p.ejemplos_izq, (std::vector<std::string>{"2"}));
  EXPECT_EQ(p.ejemplos_der, (std::vector<std::string>{"3"}));
  EXPECT_EQ(p.orden_fecha_izq, std::nullopt);
  EXPECT_EQ(tablas_temporales(s), 0);
  auto y = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM resultado WHERE \"id (a)\" = '2' AND y IS NULL");
  EXPECT_TRUE(y.ok() && *y == 1);
}

TEST(UnirPlan, TiposDeUnionYColumnasElegidas) {
  struct Caso {
    TipoUnion tipo;
    uint64_t filas;
  } casos[] = {{TipoUnion::inner, 1}, {TipoUnion::left, 2}, {TipoUnion::right, 2}, {TipoUnion::full, 3}};
  // The estimate must equal the real row count for each kind: 1 pair for inner, 1 + 1 for left and
  // for right, 1 + 1 + 1 for full.
  for (const auto& c : casos) {
    Sesion s = tres_tablas();
    Plan plan{"t1",
              {paso("t1", "t2", {{"id", "id"}}, c.tipo)},
              std::vector<Salida>{{"t2", "y", "Y"}, {"t1", "x", "X"}},
              false};
    auto r = unir_plan(s, plan, false);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->filas, c.filas);
    EXPECT_EQ(r->pasos[0].filas_estimadas, c.filas);
    // The columns follow the chosen list, not the order of the tables, and the others are left
    // out.
    EXPECT_EQ(r->columnas, (std::vector<std::string>{"Y", "X"}));
  }
  Sesion s = tres_tablas();
  auto r = unir_plan(s, {"t1", {paso("t1", "t2", {{"id", "id"}}, TipoUnion::right)}, {}, false}, false);
  ASSERT_TRUE(r.ok());
  // The row with key 3 has no left partner, so a right join keeps it with the left columns NULL.
  auto sin = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM resultado WHERE x IS NULL AND y = 'q'");
  EXPECT_TRUE(sin.ok() && *sin == 1);
}

TEST(UnirPlan, DecimalesUnenYSeSugierenSinLimpieza) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "k", {"1", "2"});
  abrir_columna(s, "t2", "b.csv", "k", {"1.0", "2.00"});
  auto sin = unir_plan(s, {"t1", {paso("t1", "t2", {{"k", "k"}}, TipoUnion::inner)}, {}, false}, false);
  ASSERT_TRUE(sin.ok()) << sin.error();
  EXPECT_EQ(sin->filas, 0u);
  ASSERT_FALSE(sin->pasos[0].sugerencias.empty());
  EXPECT_EQ(sin->pasos[0].sugerencias[0].causa, "decimales");
  // Without the cleanup 1 never equals 1.0. Removing the decimals turns 1.0 into 1 and 2.00 into
  // 2, so both rows would match.
  EXPECT_EQ(sin->pasos[0].sugerencias[0].filas, 2u);
  Limpieza dec;
  dec.decimales = true;
  auto con = unir_plan(s, {"t1", {paso("t1", "t2", {{"k", "k"}}, TipoUnion::inner, dec)}, {}, false}, false);
  ASSERT_TRUE(con.ok()) << con.error();
  EXPECT_EQ(con->filas, 2u);
  // Once the cleanup is on, no row is left alone and nothing remains to suggest.
  EXPECT_TRUE(con->pasos[0].sugerencias.empty());
}

TEST(UnirPlan, ClaveNulaNoEmparejaYDosPasos) {
  Sesion s = nueva_sesion();
  abrir_tabla(s, "t1", "a.csv", {"k"}, {{"1"}, {std::nullopt}, {"N/A"}});
  abrir_tabla(s, "t2", "b.csv", {"k", "j"}, {{"1", "x"}, {std::nullopt, "y"}});
  abrir_tabla(s, "t3", "c.csv", {"j"}, {{"x"}, {"y"}});
  Plan plan{"t1", {paso("t1", "t2", {{"k", "k"}}), paso("t2", "t3", {{"j", "j"}})}, {}, false};
  auto r = unir_plan(s, plan, false);
  ASSERT_TRUE(r.ok()) << r.error();
  // The left join keeps the three rows of t1, but only key 1 finds a partner. NULL and N/A count
  // as empty, and an empty key does not match even another empty key.
  EXPECT_EQ(r->filas, 3u);
  EXPECT_EQ(r->pasos[0].vacias_izq, 2u);
  EXPECT_EQ(r->pasos[0].vacias_der, 1u);
  // Step 2 counts the two rows of t2 itself, not the three rows joined so far.
  EXPECT_EQ(r->pasos[1].filas_izq, 2u);
  auto pares = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM resultado WHERE \"j (b)\" IS NOT NULL");
  EXPECT_TRUE(pares.ok() && *pares == 1);
  EXPECT_EQ(tablas_temporales(s), 0);
}

TEST(UnirPlan, OrdenFechaSoloConFechas) {
  Sesion s = nueva_sesion();
  // 13/01 can only be day first, and that settles the whole column: 02/03/2024 is then read as 2
  // March and matches 2024-03-02. The right side is already year first, so it reports no order.
  abrir_columna(s, "t1", "a.csv", "f", {"13/01/2024", "02/03/2024"});
  abrir_columna(s, "t2", "b.csv", "f", {"2024-01-13", "2024-03-02"});
  Limpieza l;
  l.fechas = true;
  auto r = unir_plan(s, {"t1", {paso("t1", "t2", {{"f", "f"}}, TipoUnion::inner, l)}, {}, false}, false);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->filas, 2u);
  EXPECT_EQ(r->pasos[0].orden_fecha_izq, "DMY");
  EXPECT_EQ(r->pasos[0].orden_fecha_der, std::nullopt);
}

TEST(UnirPlan, TamanioRechazadoSalvoPermiso) {
  Sesion s = nueva_sesion();
  ejecutar(s, "CREATE TABLE t1 AS SELECT 'k'::VARCHAR AS k FROM range(3000); CREATE TABLE t2 AS SELECT * FROM t1");
  // The tables were made with plain SQL, so they must also be entered as open files, or the plan
  // would not find them.
  s.abiertas.push_back(Tabla{"t1", "a.csv", "/a.csv", std::nullopt, {"k"}, 3000});
  s.abiertas.push_back(Tabla{"t2", "b.csv", "/b.csv", std::nullopt, {"k"}, 3000});
  ejecutar(s, "CREATE TABLE resultado AS SELECT 'antes' AS v");
  Plan plan{"t1", {paso("t1", "t2", {{"k", "k"}}, TipoUnion::inner)}, {}, false};
  auto r = unir_plan(s, plan, false);
  ASSERT_FALSE(r.ok());
  // The same key on 3,000 rows of each side gives 3,000 × 3,000 = 9,000,000 rows.
  EXPECT_EQ(r.error(), mensaje_union_grande(9000000));
  EXPECT_NE(r.error().find("about 9,000,000 rows"), std::string::npos);
  EXPECT_EQ(tablas_temporales(s), 0);
  auto antes = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM resultado WHERE v = 'antes'");
  EXPECT_TRUE(antes.ok() && *antes == 1);
  // The plan still says false for permitir_grande, so it is the argument that gives the
  // permission.
  auto ok = unir_plan(s, plan, true);
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->filas, 9000000u);
}

TEST(UnirPlan, FalloDeLaBaseDejaResultadoAnterior) {
  Sesion s = tres_tablas();
  ejecutar(s, "CREATE TABLE resultado AS SELECT 'antes' AS v");
  // The keys are valid, but the chosen output asks t2 for a column it does not have. The error has
  // to name that column, and the old resultado must survive.
  Plan plan{"t1", {paso("t1", "t2", {{"id", "id"}})}, std::vector<Salida>{{"t2", "nada", "n"}}, false};
  auto r = unir_plan(s, plan, false);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("nada"), std::string::npos) << r.error();
  EXPECT_EQ(tablas_temporales(s), 0);
  auto antes = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM resultado WHERE v = 'antes'");
  EXPECT_TRUE(antes.ok() && *antes == 1);
}

TEST(MensajeUnionGrande, DosCifrasSignificativas) {
  // Cuts out the number between "about " and " rows"; the 6 is the length of the first piece.
  auto numero = [](double e) {
    std::string m = mensaje_union_grande(e);
    size_t a = m.find("about ") + 6;
    return m.substr(a, m.find(" rows") - a);
  };
  EXPECT_EQ(numero(25499999), "25,000,000");
  // Half rounds up at the second digit: 25,499,999 falls to 25 million and 25,500,000 rises to 26.
  // A negative estimate is shown as 0.
  EXPECT_EQ(numero(25500000), "26,000,000");
  EXPECT_EQ(numero(1234567), "1,200,000");
  EXPECT_EQ(numero(9000000), "9,000,000");
  EXPECT_EQ(numero(99.5), "100");
  EXPECT_EQ(numero(149), "150");
  EXPECT_EQ(numero(-3), "0");
  EXPECT_EQ(mensaje_union_grande(1e3),
            "This join would create about 1,000 rows (the same key repeats many times in both files). Check the key "
            "fields — you may need a more specific key.");
}

TEST(EsGrande, Limites) {
  EXPECT_FALSE(es_grande(1000, 1000));
  EXPECT_FALSE(es_grande(4000000, 1000000));
  // The second number moves the limit: 5,000,001 is large against 1,000,000, while 20,000,000 is
  // not against 100,000,000. One row above 20,000,000 is large even there.
  EXPECT_TRUE(es_grande(5000001, 1000000));
  EXPECT_TRUE(es_grande(20000001, 100000000));
  EXPECT_FALSE(es_grande(20000000, 100000000));
}

TEST(UnirPlan, EstimacionDeMilFilas) {
  Sesion s = nueva_sesion();
  ejecutar(s,
           "CREATE TABLE t1 AS SELECT range::VARCHAR AS k FROM range(1000);"
           "CREATE TABLE t2 AS SELECT range::VARCHAR AS k FROM range(100, 1000)");
  s.abiertas.push_back(Tabla{"t1", "a.csv", "/a.csv", std::nullopt, {"k"}, 1000});
  s.abiertas.push_back(Tabla{"t2", "b.csv", "/b.csv", std::nullopt, {"k"}, 900});
  auto l = unir_plan(s, {"t1", {paso("t1", "t2", {{"k", "k"}})}, {}, false}, false);
  ASSERT_TRUE(l.ok());
  // t2 lacks the keys 0 to 99, so a left join has 900 pairs plus 100 rows alone, and an inner join
  // just the 900.
  EXPECT_EQ(l->pasos[0].filas_estimadas, 1000u);
  auto i = unir_plan(s, {"t1", {paso("t1", "t2", {{"k", "k"}}, TipoUnion::inner)}, {}, false}, false);
  ASSERT_TRUE(i.ok());
  EXPECT_EQ(i->pasos[0].filas_estimadas, 900u);
  EXPECT_EQ(i->filas, 900u);
}

// The result holds exactly the rows of the plain join of the tables on their cleaned keys: for
// every join kind of both steps, with raw keys that clean alike, empty and N/A keys, composite
// keys, and a second step whose left side is empty on the rows the first step did not match.
TEST(UnirPlan, ResultadoIgualALaUnionSobreClavesLimpias) {
  Limpieza ninguna, varias;
  varias.espacios = varias.mayusculas = varias.ceros = true;
  const TipoUnion tipos[] = {TipoUnion::inner, TipoUnion::left, TipoUnion::right, TipoUnion::full};
  Sesion s = nueva_sesion();
  abrir_tabla(s, "t1", "a.csv", {"k", "c", "x"},
              {{" A", "1", "r1"},
               {"a", "1", "r2"},
               {"A ", "1", "r3"},
               {std::nullopt, "1", "r4"},
               {"N/A", "1", "r5"},
               {"b", "2", "r6"},
               {"b", "2", "r7"},
               {"zz", "1", "r8"},
               {"007", "1", "r9"}});
  abrir_tabla(s, "t2", "b.csv", {"k", "c", "j"},
              {{"A", "1", "x"},
               {"a", "1", "y"},
               {"b", "2", std::nullopt},
               {"B", "2", "x"},
               {std::nullopt, "1", "x"},
               {"7", "1", "w"},
               {"q", "9", "z"}});
  abrir_tabla(s, "t3", "c.csv", {"j", "v"},
              {{"x", "v1"}, {"X", "v2"}, {std::nullopt, "v3"}, {"w ", "v4"}, {"none", "v5"}});
  for (const Limpieza& l : {ninguna, varias}) {
    for (TipoUnion t1 : tipos) {
      for (TipoUnion t2 : {TipoUnion::inner, TipoUnion::full}) {
        // The output names match the aliases of esperado below, so the two tables can be compared
        // column by column.
        Plan plan{"t1",
                  {Paso{"t1", "t2", t1, {{"k", "k"}, {"c", "c"}}, l}, Paso{"t2", "t3", t2, {{"j", "j"}}, l}},
                  std::vector<Salida>{{"t1", "x", "X"}, {"t2", "j", "J"}, {"t2", "k", "K"}, {"t3", "v", "V"}},
                  false};
        auto r = unir_plan(s, plan, false);
        ASSERT_TRUE(r.ok()) << r.error();
        auto clave = [&](const std::string& tabla, std::vector<std::string> cols) {
          // Works on its own copy of the list. The table name is needed because both sides have
          // columns with the same names.
          for (auto& c : cols) c = comillas(tabla) + "." + comillas(c);
          const bool dia[] = {false, false};
          // The span is cut to the number of columns, since the first step has two key columns and
          // the second has one.
          return expresion_clave_compuesta(l, cols, std::span<const bool>(dia, cols.size()));
        };
        // Joins the tables directly, without the key maps, so it is an independent answer. The
        // table is replaced on each round because all 16 plans share one session.
        ejecutar(s, "CREATE OR REPLACE TABLE esperado AS SELECT t1.x AS X, t2.j AS J, t2.k AS K, t3.v AS V FROM t1 " +
                        std::string(palabras_sql(t1)) + " t2 ON " + clave("t1", {"k", "c"}) + " = " +
                        clave("t2", {"k", "c"}) + " " + std::string(palabras_sql(t2)) + " t3 ON " + clave("t2", {"j"}) +
                        " = " + clave("t3", {"j"}));
        auto diferentes = filas_distintas(s, "resultado", "esperado");
        ASSERT_TRUE(diferentes.ok()) << diferentes.error();
        EXPECT_EQ(*diferentes, 0) << palabras_sql(t1) << " / " << palabras_sql(t2);
        auto esperadas = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM esperado");
        ASSERT_TRUE(esperadas.ok());
        // Checks the reported row count on its own, as the comparison above looks at the tables
        // and not at the summary.
        EXPECT_EQ(r->filas, static_cast<uint64_t>(*esperadas));
        EXPECT_EQ(tablas_temporales(s), 0);
      }
    }
  }
}

}  // namespace
}  // namespace hk
