/*
 * Checks that the quick paths for cleaning join keys give the same answers as cleaning each key
 * directly. The tests load awkward values into tables whose columns are all text, build the key
 * tables with crear_mapas_clave, and then compare a quick result with plain SQL that the test
 * writes itself or with a second way of making the same counts. The comparisons are run over many
 * combinations of cleanups, since one cleanup can hide or expose the work of another. Where
 * measured cleanups matter, medir_efectivas runs after the key tables are made and before the
 * counts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "analizar/perfil.h"
#include "unir/apoyo_union.h"
#include "unir/atajos_limpieza.h"
#include "unir/expresion_limpieza.h"
#include "unir/mapas_clave.h"

namespace hk {
namespace {

using prueba::Celda;
using prueba::nueva_sesion;
using prueba::valores_dificiles;

// Bit i of b sets the flag in row i of tabla_limpiezas, so b = 0 turns nothing on and b = 3 turns
// on the first two rows. Position b in the result holds the combination for b, and
// ConteoPasoIgualConClaveHechaOSinElla picks its cases by that position.
std::vector<Limpieza> todas_las_limpiezas() {
  std::vector<Limpieza> r;
  for (int b = 0; b < 64; ++b) {
    Limpieza l;
    int i = 0;
    for (const auto& c : tabla_limpiezas()) l.*(c.bandera) = (b >> i++) & 1;
    r.push_back(l);
  }
  return r;
}

// Labels a combination in failure messages by joining the causes of the flags that are on.
std::string nombre(const Limpieza& l) {
  std::string r;
  for (const auto& c : tabla_limpiezas())
    if (l.*(c.bandera)) r += std::string(c.causa) + " ";
  return r.empty() ? "(none)" : r;
}

void tabla_de_valores(Sesion& s, const std::string& id, const std::vector<Celda>& valores) {
  prueba::abrir_columna(s, id, id + ".csv", "x", valores);
}

// Brackets keep blanks at the ends of a value visible in the comparison. A query that fails
// returns an empty string, which would equal an expected "", so the EXPECT_TRUE here is what makes
// the test fail in that case.
std::string textos(Sesion& s, const std::string& sql) {
  auto t = leer_textos(s.conexion(), sql);
  EXPECT_TRUE(t.ok()) << t.error() << "\n" << sql;
  std::string r;
  if (t)
    for (const auto& x : *t) r += "[" + x + "] ";
  return r;
}

// A value whose test says a cleanup cannot change it comes out the same with and without that
// cleanup, whatever other cleanups run with it.
TEST(AtajosLimpieza, SinCambioPosibleElValorQuedaIgual) {
  Sesion s = nueva_sesion();
  tabla_de_valores(s, "v", valores_dificiles());
  // The order in which the expression applies the cleanups. The cleanups after the one under
  // test see the same value whether it ran or not, so only those before it need combining.
  const std::vector<bool Limpieza::*> orden = {&Limpieza::espacios, &Limpieza::mayusculas, &Limpieza::fechas,
                                               &Limpieza::numeros,  &Limpieza::decimales,  &Limpieza::ceros};
  for (const auto& c : tabla_limpiezas()) {
    // Points at the cleanup under test. The range from here to the end holds it and the ones
    // applied later, and a base with a flag on in that range is skipped. For fechas that leaves
    // four bases, the combinations of espacios and mayusculas; for espacios it leaves just the
    // empty one.
    auto despues = std::find(orden.begin(), orden.end(), c.bandera);
    for (const Limpieza& base : todas_las_limpiezas()) {
      if (base.*(c.bandera)) continue;
      if (std::any_of(despues, orden.end(), [&](bool Limpieza::*b) { return base.*b; })) continue;
      Limpieza con = base;
      con.*(c.bandera) = true;
      for (bool dia : {false, true}) {
        if (dia && !con.fechas) continue;  // the day-first flag only reaches the date step
        // Selects the counterexamples: values the condition rules out but whose cleaned text still
        // differs. The coalesce turns a NULL condition into "cannot change", so NULL values are
        // checked too, and IS DISTINCT FROM treats two NULL results as equal.
        std::string sql = "SELECT x FROM v WHERE NOT coalesce(" + puede_cambiar(c.causa, "x") + ", false) AND " +
                          expresion_limpieza(con, "x", dia) + " IS DISTINCT FROM " + expresion_limpieza(base, "x", dia);
        EXPECT_EQ(textos(s, sql), "") << c.causa << " over " << nombre(base) << (dia ? " day first" : "");
      }
    }
  }
}

TEST(AtajosLimpieza, CondicionesDeCadaLimpieza) {
  Sesion s = nueva_sesion();
  tabla_de_valores(s, "v", valores_dificiles());
  // Limits the marked values to nine known ones, so that additions to valores_dificiles leave the
  // expected texts alone. The sort puts a leading blank before digits, and digits before letters.
  auto marcados = [&](std::string_view causa) {
    return textos(s, "SELECT x FROM v WHERE " + puede_cambiar(causa, "x") +
                         " AND x IN ('K123', '1/2/2024', "
                         "' 1/2/2024', '0,123', '5-Jan-5', 'abc', '1e300', '12.0', ' K7 ')  ORDER BY x");
  };
  EXPECT_EQ(marcados("fechas"), "[ 1/2/2024] [1/2/2024] [5-Jan-5] ");
  EXPECT_EQ(marcados("espacios"), "[ 1/2/2024] [ K7 ] ");
  // A mark means that the value may change, not that it will: the dates are marked here although
  // none starts with a zero.
  EXPECT_EQ(marcados("ceros"), "[ 1/2/2024] [0,123] [1/2/2024] [5-Jan-5] ");
  EXPECT_EQ(marcados("mayusculas"), "[1e300] [5-Jan-5] [abc] ");
  EXPECT_EQ(marcados("numeros"), "[0,123] [1e300] ");
  EXPECT_EQ(marcados("decimales"), "[12.0] ");
  EXPECT_EQ(puede_cambiar("todas", "x"), "true");
}

// The counts with every shortcut (cleanups that change nothing left out, dates parsed only where
// they can be, remembered counts) equal the counts of the plain cleaned keys.
TEST(AtajosLimpieza, ConteosIgualesALosDirectos) {
  Sesion s = nueva_sesion();
  const auto& v = valores_dificiles();
  std::vector<Celda> izq(v.begin(), v.end()), der;
  // Half of the left values get an identical partner on the right. The literals added next are
  // mostly cleaned forms, such as 1234 for "1,234", so that some pairs meet only once a cleanup is
  // on.
  for (size_t i = 0; i < v.size(); i += 2) der.push_back(v[i]);
  for (const char* x : {"2", "ABC", "1234", "1200000000", "2024-01-02", "2024-01-05", "7", "12", "a", "K7", "123",
                        "2026-01-02", "1927-01-02", "0005-01-05"})
    der.push_back(std::string(x));
  // The shared list has " K7 " but no bare K7, so the repeat appears only when the blanks are
  // removed.
  izq.push_back(std::string("K7"));  // a repeated key
  tabla_de_valores(s, "t1", izq);
  tabla_de_valores(s, "t2", der);
  Paso p{"t1", "t2", TipoUnion::left, {{"x", "x"}}, {}};
  auto m = crear_mapas_clave(s, p);
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_TRUE(medir_efectivas(*m).ok());
  for (const Limpieza& l : todas_las_limpiezas()) {
    // The reference counts: all left rows, rows whose cleaned key is NULL, and rows with a key but
    // no partner. Grouping adds up n because several raw keys can clean to the same text, and
    // DISTINCT on the right stops the join from counting a left row twice. A NULL key joins
    // nothing, so the two filters tell it apart from an unmatched key.
    auto directo = consultar_enteros(
        s.conexion(),
        "WITH l AS (SELECT " + expresion_clave_izq(*m, l) + " AS k, sum(n) AS n FROM " + comillas(m->izq) +
            " GROUP BY 1), r AS (SELECT DISTINCT " + expresion_clave_der(*m, l) + " AS k FROM " + comillas(m->der) +
            ") SELECT coalesce(sum(l.n), 0)::BIGINT, coalesce(sum(l.n) FILTER (WHERE l.k IS NULL), 0)::BIGINT, "
            "coalesce(sum(l.n) FILTER (WHERE l.k IS NOT NULL AND r.k IS NULL), 0)::BIGINT FROM l LEFT JOIN r ON l.k = "
            "r.k",
        3);
    ASSERT_TRUE(directo.ok()) << directo.error();
    auto atajo = contar_coincidencias(*m, l);
    ASSERT_TRUE(atajo.ok()) << atajo.error();
    EXPECT_EQ(atajo->total, static_cast<uint64_t>((*directo)[0])) << nombre(l);
    EXPECT_EQ(atajo->vacias, static_cast<uint64_t>((*directo)[1])) << nombre(l);
    EXPECT_EQ(atajo->solas, static_cast<uint64_t>((*directo)[2])) << nombre(l);
    // Equal totals could hide keys that differ, so the quick and the plain expression are also
    // compared on each row of both key tables.
    for (const auto& [lado, calculo, plana] :
         {std::tuple{m->izq, clave_calculo_izq(*m, l), expresion_clave_izq(*m, l)},
          std::tuple{m->der, clave_calculo_der(*m, l), expresion_clave_der(*m, l)}})
      EXPECT_EQ(textos(s, "SELECT \"k0\" FROM " + comillas(lado) + " WHERE " + calculo + " IS DISTINCT FROM " + plana),
                "")
          << nombre(l);
  }
}

// Keys that no cleanup can touch: every cleanup is left out and every count is the plain one.
TEST(AtajosLimpieza, LimpiezasSinEfectoSeOmiten) {
  Sesion s = nueva_sesion();
  tabla_de_valores(s, "t1", {"K1", " K2", "K3", "N/A"});
  tabla_de_valores(s, "t2", {"K1", "K2"});
  auto m = crear_mapas_clave(s, Paso{"t1", "t2", TipoUnion::left, {{"x", "x"}}, {}});
  ASSERT_TRUE(m.ok()) << m.error();
  ASSERT_TRUE(medir_efectivas(*m).ok());
  Limpieza solo_espacios;
  solo_espacios.espacios = true;
  // " K2" is the one key here that a cleanup alters, so just the blanks flag remains.
  EXPECT_EQ(*m->efectivas, solo_espacios);
  Limpieza todas{true, true, true, true, true, true};
  EXPECT_EQ(limpieza_efectiva(*m, todas), solo_espacios);
  auto c = contar_coincidencias(*m, todas);
  ASSERT_TRUE(c.ok()) << c.error();
  // Of the four left keys, K1 and the trimmed K2 find partners, N/A counts as empty, and K3 is
  // left alone.
  EXPECT_EQ(c->total, 4u);
  EXPECT_EQ(c->vacias, 1u);
  EXPECT_EQ(c->solas, 1u);
}

// The step counts are the same whether the key tables carry the step's cleaned keys (made with
// the key tables) or the counts clean the keys themselves.
TEST(AtajosLimpieza, ConteoPasoIgualConClaveHechaOSinElla) {
  Sesion s = nueva_sesion();
  const auto& v = valores_dificiles();
  std::vector<Celda> izq(v.begin(), v.end()), der;
  for (size_t i = 1; i < v.size(); i += 2) der.push_back(v[i]);
  // K7 is listed twice so that the right side has a repeated key even with no cleanup.
  for (const char* x : {"7", "1234", "2024-01-02", "2024-02-01", "K7", "K7", "12", "ABC"})
    der.push_back(std::string(x));
  tabla_de_valores(s, "t1", izq);
  tabla_de_valores(s, "t2", der);
  Paso sin{"t1", "t2", TipoUnion::left, {{"x", "x"}}, {}};
  auto plana = crear_mapas_clave(s, sin);
  ASSERT_TRUE(plana.ok()) << plana.error();
  // No cleanup, each one alone, some that meet, and all of them.
  std::vector<Limpieza> casos;
  // The numbers are bit masks over the rows of tabla_limpiezas: 20 is 4 + 16, rows 2 and 4
  // counting from zero, and 63 is all six.
  for (size_t b : {0, 1, 2, 4, 8, 16, 32, 3, 20, 24, 36, 40, 52, 63}) casos.push_back(todas_las_limpiezas()[b]);
  for (const Limpieza& l : casos) {
    // Only the cleanup differs from sin, so both sets of key tables come from the same rows. plana
    // is made once and used for every case, so building hecha must leave its tables intact.
    Paso con = sin;
    con.limpieza = l;
    auto hecha = crear_mapas_clave(s, con);
    ASSERT_TRUE(hecha.ok()) << hecha.error();
    // Without this check both counts could be cleaning the keys themselves, and their agreement
    // would prove nothing.
    EXPECT_TRUE(lleva_clave(*hecha, l));
    auto a = contar_paso(*hecha, l);
    auto b = contar_paso(*plana, l);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(std::tuple(a->filas_izq, a->vacias_izq, a->solas_izq, a->producto, a->filas_der, a->vacias_der,
                         a->solas_der, a->repetidas_der, a->ejemplos_izq, a->ejemplos_der),
              std::tuple(b->filas_izq, b->vacias_izq, b->solas_izq, b->producto, b->filas_der, b->vacias_der,
                         b->solas_der, b->repetidas_der, b->ejemplos_izq, b->ejemplos_der))
        << nombre(l);
    auto sa = sugerir_limpiezas(*hecha, l, a->solas_izq);
    auto sb = sugerir_limpiezas(*plana, l, b->solas_izq);
    ASSERT_TRUE(sa.ok() && sb.ok());
    EXPECT_EQ(*sa, *sb) << nombre(l);
  }
}

// The date orders skip keys without / or -; they must come out as the counts over every key say.
TEST(AtajosLimpieza, OrdenesDeFechaComoSobreTodasLasClaves) {
  // The small columns cover the ways dates can point: 13/01/2024 can only be day first, 5/6/2024
  // reads both ways, 1/13/2024 beside 31/1/2024 contradict each other, and the last column has no
  // such dates at all.
  const std::vector<std::vector<Celda>> columnas = {
      valores_dificiles(),
      {"13/01/2024", " 5/6/2024", "05-06-24", "1/2/2024", std::nullopt, "x"},
      {"5/6/2024", "1-2-99", "12/12/2024"},
      {"1/13/2024", "2/14/2024", "31/1/2024"},
      {"K1", "2024-01-05", "1.2E5"},
  };
  for (const auto& valores : columnas) {
    Sesion s = nueva_sesion();
    tabla_de_valores(s, "t1", valores);
    tabla_de_valores(s, "t2", {"1"});
    auto m = crear_mapas_clave(s, Paso{"t1", "t2", TipoUnion::left, {{"x", "x"}}, {}});
    ASSERT_TRUE(m.ok()) << m.error();
    std::string items;
    // conteos_dia_primero supplies three count expressions, and their order must match the three
    // arguments of orden_fecha_de below. The query has no filter, so it reads every left key.
    for (const auto& e : conteos_dia_primero("trim(CAST(\"k0\" AS VARCHAR))")) items += (items.empty() ? "" : ", ") + e;
    auto n = consultar_enteros(s.conexion(), "SELECT " + items + " FROM " + comillas(m->izq), 3);
    ASSERT_TRUE(n.ok()) << n.error();
    ASSERT_EQ(m->orden_izq.size(), 1u);
    EXPECT_EQ(m->orden_izq[0], orden_fecha_de((*n)[0], (*n)[1], (*n)[2])) << (valores[0] ? *valores[0] : "NULL");
  }
}

// The unmatched samples are those of the plain query: distinct shown keys of rows with a key and
// no partner, smallest first, five at most; with one key part and with two.
TEST(AtajosLimpieza, EjemplosComoLaConsultaDirecta) {
  Sesion s = nueva_sesion();
  prueba::Filas izq, der;
  const auto& v = valores_dificiles();
  // The second column takes the value at position i * 7, wrapped round the list, so row 1 pairs
  // value 1 with value 7. The right table uses the same formula for every third row, which gives
  // it matches on both parts.
  for (size_t i = 0; i < v.size(); ++i) izq.push_back({v[i], v[(i * 7) % v.size()]});
  // This row and the next are different two-part keys that are both shown as "a + b + c", so
  // duplicates must be dropped by the shown text and not by the key.
  izq.push_back({std::string("a + b"), std::string("c")});
  izq.push_back({std::string("a"), std::string("b + c")});
  for (size_t i = 0; i < v.size(); i += 3) der.push_back({v[i], v[(i * 7) % v.size()]});
  // As text " 9" comes before "10" and "10" before "9", which tells text order from numeric order.
  for (const char* x : {"b", "10", "9", " 9", "z + y", "z"}) der.push_back({std::string(x), std::string("y + z")});
  prueba::abrir_tabla(s, "t1", "a.csv", {"x", "y"}, izq);
  prueba::abrir_tabla(s, "t2", "b.csv", {"x", "y"}, der);
  for (const Paso& p : {Paso{"t1", "t2", TipoUnion::left, {{"x", "x"}}, {}},
                        Paso{"t1", "t2", TipoUnion::left, {{"x", "x"}, {"y", "y"}}, {}},
                        Paso{"t1", "t2", TipoUnion::left, {{"x", "x"}, {"y", "y"}}, {true, true}}}) {
    auto m = crear_mapas_clave(s, p);
    ASSERT_TRUE(m.ok()) << m.error();
    for (const auto& [lado, otro] : {std::pair{m->izq, m->der}, std::pair{m->der, m->izq}}) {
      std::string mostrada;
      for (size_t i = 0; i < m->alias.size(); ++i)
        mostrada += (i ? " || ' + ' || " : "") + std::string("coalesce(CAST(a.") + m->alias[i] + " AS VARCHAR), '∅')";
      // k is the key that is compared, while the sample shows the raw parts, with ∅ for a NULL
      // part.
      std::string directa = textos(s, "SELECT DISTINCT " + mostrada + " AS x FROM " + comillas(lado) +
                                          " a WHERE a.k IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " + comillas(otro) +
                                          " b WHERE b.k = a.k) ORDER BY x LIMIT 5");
      auto e = ejemplos_sin_pareja(*m, lado, otro);
      ASSERT_TRUE(e.ok()) << e.error();
      std::string r;
      for (const auto& x : *e) r += "[" + x + "] ";
      EXPECT_EQ(r, directa);
      // Both sides must have enough unmatched keys to reach the limit; otherwise the cut after the
      // smallest five would go untested.
      EXPECT_EQ(e->size(), 5u);
    }
  }
}

}  // namespace
}  // namespace hk
