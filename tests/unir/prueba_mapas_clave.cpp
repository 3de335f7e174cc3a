/*
 * Checks the counting stage of one join step. crear_mapas_clave builds temporary key tables for
 * both sides, and its result is then handed to contar_paso for the counts and to sugerir_limpiezas
 * for the cleanups that would match more rows. The temporary tables live as long as that result,
 * so several tests watch how many exist before and after it goes away. The last test recomputes
 * the counts with plain SQL.
 */
#include <gtest/gtest.h>

#include "unir/apoyo_union.h"
#include "unir/expresion_limpieza.h"
#include "unir/mapas_clave.h"

namespace hk {
namespace {

using prueba::abrir_columna;
using prueba::abrir_tabla;
using prueba::nueva_sesion;
using prueba::tablas_temporales;

Paso paso_simple(const std::string& izq = "k", const std::string& der = "k") {
  return Paso{"t1", "t2", TipoUnion::left, {{izq, der}}, {}};
}

// Builds its own maps on each call, so counting the same step under two cleanups never shares
// state between them.
ConteoPaso contar(Sesion& s, const Paso& p, const Limpieza& l) {
  auto m = crear_mapas_clave(s, p);
  EXPECT_TRUE(m.ok()) << m.error();
  auto c = contar_paso(*m, l);
  EXPECT_TRUE(c.ok()) << c.error();
  return c.ok() ? *c : ConteoPaso{};
}

TEST(MapasClave, NombresDelContadorEnOrdenYNadaQueda) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "k", {"1"});
  abrir_columna(s, "t2", "b.csv", "k", {"1"});
  {
    // Held in an inner block so that its end drops the tables before the final check expects none.
    auto m = crear_mapas_clave(s, paso_simple());
    ASSERT_TRUE(m.ok()) << m.error();
    // Reads the counter after the last underscore. Names are taken in the order izq, der,
    // mapa_izq, mapa_der, so with izq at 10 mapa_der is 13.
    auto numero = [](const std::string& n) { return std::stoull(n.substr(n.rfind('_') + 1)); };
    EXPECT_EQ(m->izq.rfind("__qm_izq_", 0), 0u);
    EXPECT_EQ(m->der.rfind("__qm_der_", 0), 0u);
    EXPECT_EQ(m->mapa_izq.rfind("__qm_mapa_izq_", 0), 0u);
    EXPECT_EQ(numero(m->der), numero(m->izq) + 1);
    EXPECT_EQ(numero(m->mapa_der), numero(m->izq) + 3);
    EXPECT_EQ(m->alias, (std::vector<std::string>{"\"k0\""}));
    // Four names were handed out, but two temporary tables remain.
    EXPECT_EQ(tablas_temporales(s), 2);
    ASSERT_TRUE(contar_paso(*m, {}).ok());
    EXPECT_EQ(tablas_temporales(s), 2);
    // Asking for a name moves the counter too, so this has to come after the count.
    std::string siguiente = nombre_temporal("x");
    EXPECT_EQ(numero(siguiente), numero(m->izq) + 6);  // cl and cr took the two after the maps
  }
  EXPECT_EQ(tablas_temporales(s), 0);
}

TEST(MapasClave, FalloAlCrearNoDejaTablas) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "k", {"1"});
  abrir_columna(s, "t2", "b.csv", "k", {"1"});
  // The left side is valid and only the right column is absent, so anything already created for
  // the left must be removed again.
  auto m = crear_mapas_clave(s, paso_simple("k", "falta"));
  ASSERT_FALSE(m.ok());
  EXPECT_NE(m.error().find("falta"), std::string::npos) << m.error();
  EXPECT_EQ(tablas_temporales(s), 0);
}

TEST(ContarPaso, MayusculasSugeridaYTodasNoGanaMas) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "k", {"A1", "A1", "a1"});
  abrir_columna(s, "t2", "b.csv", "k", {"a1"});
  auto m = crear_mapas_clave(s, paso_simple());
  ASSERT_TRUE(m.ok()) << m.error();
  auto c = contar_paso(*m, {});
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(c->filas_izq, 3u);
  EXPECT_EQ(c->solas_izq, 2u);
  EXPECT_EQ(c->producto, 1u);
  EXPECT_EQ(c->filas_der, 1u);
  EXPECT_EQ(c->solas_der, 0u);
  // Examples are distinct keys: A1 stands on two unmatched rows but is listed once.
  EXPECT_EQ(c->ejemplos_izq, (std::vector<std::string>{"A1"}));
  auto sug = sugerir_limpiezas(*m, {}, c->solas_izq);
  ASSERT_TRUE(sug.ok()) << sug.error();
  // Upper case matches both A1 rows, a gain of 2. Applying everything gains the same 2, so "todas"
  // is not offered.
  EXPECT_EQ(*sug, (std::vector<Sugerencia>{{"mayusculas", "upper and lower case don't match", 2}}));
}

TEST(ContarPaso, ProductoVaciasYRepetidas) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "k", {"x", "x", "x", "N/A", "", std::nullopt, " - "});
  abrir_columna(s, "t2", "b.csv", "k", {"x", "x", "1", "01", "1"});
  auto c = contar(s, paso_simple(), {});
  // Three rows of x on the left times two on the right give 6 pairs. N/A, the empty text, NULL and
  // " - " are the four empty keys, and they are counted apart from the rows without a partner.
  EXPECT_EQ(c.producto, 6u);
  EXPECT_EQ(c.vacias_izq, 4u);
  EXPECT_EQ(c.solas_izq, 0u);
  EXPECT_EQ(c.ejemplos_izq, std::vector<std::string>{});
  EXPECT_EQ(c.repetidas_der, 2u);  // x and 1
  EXPECT_EQ(c.solas_der, 3u);
  EXPECT_EQ(c.ejemplos_der, (std::vector<std::string>{"01", "1"}));
  Limpieza ceros;
  ceros.ceros = true;
  // Dropping zeros turns 01 into 1, yet the figure stays at 2 because it counts keys that repeat,
  // not their rows.
  auto d = contar(s, paso_simple(), ceros);
  EXPECT_EQ(d.repetidas_der, 2u);  // x, and 1 on three rows
}

TEST(ContarPaso, CincoEjemplosMenoresYClavesDeDosPartes) {
  Sesion s = nueva_sesion();
  std::vector<prueba::Celda> muchos;
  for (int i = 1; i <= 12; ++i) muchos.push_back(std::to_string(i));
  abrir_columna(s, "t1", "a.csv", "k", muchos);
  abrir_columna(s, "t2", "b.csv", "k", {"zz"});
  auto c = contar(s, paso_simple(), {});
  // The five smallest are taken in text order, so 10, 11 and 12 come before 2.
  EXPECT_EQ(c.ejemplos_izq, (std::vector<std::string>{"1", "10", "11", "12", "2"}));

  Sesion s2 = nueva_sesion();
  // The second row has no date, and one missing part empties the whole composite key: it counts as
  // empty and not as alone.
  abrir_tabla(s2, "t1", "a.csv", {"id", "fecha"}, {{"7", "2024-01-05"}, {"8", std::nullopt}});
  abrir_tabla(s2, "t2", "b.csv", {"id", "fecha"}, {{"9", "2024-01-05"}});
  Paso p{"t1", "t2", TipoUnion::left, {{"id", "id"}, {"fecha", "fecha"}}, {}};
  auto d = contar(s2, p, {});
  EXPECT_EQ(d.ejemplos_izq, (std::vector<std::string>{"7 + 2024-01-05"}));
  EXPECT_EQ(d.vacias_izq, 1u);
  EXPECT_EQ(d.solas_izq, 1u);
}

TEST(SugerirLimpiezas, NadaQueSugerirYTodasCuandoGanaMas) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "k", {"1", "2"});
  abrir_columna(s, "t2", "b.csv", "k", {"1", "2"});
  auto m = crear_mapas_clave(s, paso_simple());
  ASSERT_TRUE(m.ok());
  auto vacia = sugerir_limpiezas(*m, {}, 0);
  ASSERT_TRUE(vacia.ok());
  EXPECT_TRUE(vacia->empty());

  Sesion s2 = nueva_sesion();
  abrir_columna(s2, "t1", "a.csv", "k", {" a1 ", "b", "007.0"});
  abrir_columna(s2, "t2", "b.csv", "k", {"A1", "7", "B"});
  auto m2 = crear_mapas_clave(s2, paso_simple());
  ASSERT_TRUE(m2.ok());
  // All cleanups together match the three rows: " a1 " becomes A1, b becomes B and 007.0 becomes
  // 7. Upper case alone rescues just b, since " A1 " keeps its spaces.
  auto sug = sugerir_limpiezas(*m2, {}, 3);
  ASSERT_TRUE(sug.ok()) << sug.error();
  EXPECT_EQ(*sug, (std::vector<Sugerencia>{{"todas", "applying all the cleanups together", 3},
                                           {"mayusculas", "upper and lower case don't match", 1}}));
  Limpieza todas{true, true, true, true, true, true};
  // With the six flags already on there is nothing left to try, even though three unmatched rows
  // are passed in.
  auto ninguna = sugerir_limpiezas(*m2, todas, 3);
  ASSERT_TRUE(ninguna.ok());
  EXPECT_TRUE(ninguna->empty());
}

TEST(OrdenesFecha, PorColumnaDeClave) {
  Sesion s = nueva_sesion();
  abrir_tabla(s, "t1", "a.csv", {"a", "b", "c"},
              {{"13/01/2024", "01/02/2024", "01/13/2024"}, {"14/01/2024", "x", "x"}});
  abrir_tabla(s, "t2", "b.csv", {"a"}, {{"1"}});
  Paso p{"t1", "t2", TipoUnion::left, {{"a", "a"}, {"b", "a"}, {"c", "a"}}, {}};
  auto m = crear_mapas_clave(s, p);
  ASSERT_TRUE(m.ok()) << m.error();
  // One entry for each key pair, in order. 13/01 can only be day first and 01/13 only month first,
  // while 01/02 fits both. A column without dates gives no order.
  EXPECT_EQ(m->orden_izq, (std::vector<OrdenFecha>{"DMY", "ambiguous", "MDY"}));
  EXPECT_EQ(m->orden_der, (std::vector<OrdenFecha>{std::nullopt, std::nullopt, std::nullopt}));
}

// Every count of a step equals the same count taken row by row on the tables themselves, with
// empty and N/A keys, keys that stand on several rows and keys without partner on both sides.
TEST(ContarPaso, ConteosIgualesALosDeFilaAFila) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "k", {" A", "a", "A ", std::nullopt, "N/A", "b", "b", "zz", "007", "", "c", "c"});
  abrir_columna(s, "t2", "b.csv", "k", {"A", "a", "b", "B", std::nullopt, "-", "7", "q", "q", "c", "c", "c"});
  Limpieza ninguna, varias;
  varias.espacios = varias.mayusculas = varias.ceros = true;
  for (const Limpieza& l : {ninguna, varias}) {
    ConteoPaso c = contar(s, paso_simple(), l);
    const bool dia[] = {false};
    std::string ki = expresion_clave_compuesta(l, std::vector<std::string>{"t1.k"}, dia);
    std::string kd = expresion_clave_compuesta(l, std::vector<std::string>{"t2.k"}, dia);
    std::string i = "(SELECT " + ki + " AS k FROM t1)", d = "(SELECT " + kd + " AS k FROM t2)";
    auto uno = [&](const std::string& sql) {
      auto n = engine_query_row_i64(s.conexion(), sql);
      EXPECT_TRUE(n.ok()) << (n.ok() ? "" : n.error());
      return n.ok() ? static_cast<uint64_t>(*n) : 0;
    };
    auto solas = [&](const std::string& a, const std::string& b) {
      // Without the NOT NULL test an empty key would count as alone, because equality with NULL is
      // never true and NOT EXISTS would then hold.
      return uno("SELECT count(*) FROM " + a + " x WHERE x.k IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " + b +
                 " y WHERE y.k = x.k)");
    };
    EXPECT_EQ(c.filas_izq, 12u);
    EXPECT_EQ(c.filas_der, 12u);
    EXPECT_EQ(c.vacias_izq, uno("SELECT count(*) FROM " + i + " WHERE k IS NULL"));
    EXPECT_EQ(c.vacias_der, uno("SELECT count(*) FROM " + d + " WHERE k IS NULL"));
    EXPECT_EQ(c.solas_izq, solas(i, d));
    EXPECT_EQ(c.solas_der, solas(d, i));
    EXPECT_EQ(c.producto, uno("SELECT count(*) FROM " + i + " x JOIN " + d + " y ON x.k = y.k"));
    // GROUP BY puts NULLs in one group, so the right side's empty keys would otherwise pass for
    // one more repeated key.
    EXPECT_EQ(c.repetidas_der,
              uno("SELECT count(*) FROM (SELECT k FROM " + d + " WHERE k IS NOT NULL GROUP BY k HAVING count(*) > 1)"));
  }
  EXPECT_EQ(tablas_temporales(s), 0);
}

}  // namespace
}  // namespace hk
