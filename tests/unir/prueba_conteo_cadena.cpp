#include <gtest/gtest.h>

#include "unir/apoyo_union.h"
#include "unir/conteo_cadena.h"
#include "unir/union.h"

namespace hk {
namespace {

using prueba::abrir_tabla;
using prueba::Celda;
using prueba::Filas;

// The counted rows of the chain of `plan`.
double contar(Sesion& s, const Plan& plan) {
  std::vector<MapasClave> mapas;
  for (const auto& p : plan.pasos) {
    auto m = crear_mapas_clave(s, p);
    EXPECT_TRUE(m.ok()) << m.error();
    if (!m) return -1;
    mapas.push_back(std::move(*m));
  }
  auto n = contar_filas_cadena(s, plan, mapas);
  EXPECT_TRUE(n.ok()) << n.error();
  return n.ok() ? *n : -1;
}

// Three tables with repeated, missing and empty keys, and a fourth joined to the base again.
Sesion cadena_de_prueba() {
  Sesion s = prueba::nueva_sesion();
  abrir_tabla(s, "t1", "a.csv", {"id", "g"},
              {{"1", "x"}, {"1", "y"}, {"2", "x"}, {"3", std::nullopt}, {std::nullopt, "z"}, {" 2", "y"}});
  abrir_tabla(s, "t2", "b.csv", {"id", "h"}, {{"1", "p"}, {"1", "q"}, {"2", "p"}, {"4", "r"}, {"", "p"}});
  abrir_tabla(s, "t3", "c.csv", {"h"}, {{"p"}, {"p"}, {"q"}, {"s"}, {std::nullopt}});
  abrir_tabla(s, "t4", "d.csv", {"g", "v"}, {{"x", "1"}, {"x", "2"}, {"y", "3"}, {"w", "4"}});
  return s;
}

// For every kind of the first two steps (and every kind in the third), the count is the
// number of rows the join makes.
TEST(ConteoCadena, IgualAlasFilasDeLaUnion) {
  const TipoUnion tipos[] = {TipoUnion::inner, TipoUnion::left, TipoUnion::right, TipoUnion::full};
  Sesion s = cadena_de_prueba();
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j) {
      TipoUnion a = tipos[i], b = tipos[j], c = tipos[(i + j) % 4];
      Limpieza espacios;
      espacios.espacios = true;
      Plan plan{"t1",
                {Paso{"t1", "t2", a, {{"id", "id"}}, espacios}, Paso{"t2", "t3", b, {{"h", "h"}}, {}},
                 Paso{"t1", "t4", c, {{"g", "g"}}, {}}},
                {},
                true};
      double n = contar(s, plan);
      auto r = unir_plan(s, plan, true);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(n, static_cast<double>(r->filas))
          << palabras_sql(a) << " / " << palabras_sql(b) << " / " << palabras_sql(c);
    }
}

// A key repeated across steps: the base's rows share one key, one middle row matches it, and
// the last table's rows share that row's second key. The chain makes 1,440,000 rows although
// every step on its own averages one partner per row.
TEST(ConteoCadena, ClaveRepetidaEntrePasosSeRechaza) {
  Sesion s = prueba::nueva_sesion();
  Filas base, medio, ultima;
  for (int i = 0; i < 1200; ++i) {
    base.push_back({std::string("A"), std::to_string(i)});
    medio.push_back(i == 0 ? std::vector<Celda>{std::string("A"), std::string("B")}
                           : std::vector<Celda>{"x" + std::to_string(i), "y" + std::to_string(i)});
    ultima.push_back({std::string("B"), std::to_string(i)});
  }
  abrir_tabla(s, "t1", "base.csv", {"k", "n"}, base);
  abrir_tabla(s, "t2", "medio.csv", {"k", "k2"}, medio);
  abrir_tabla(s, "t3", "ultima.csv", {"k2", "m"}, ultima);
  Plan plan{
      "t1",
      {Paso{"t1", "t2", TipoUnion::inner, {{"k", "k"}}, {}}, Paso{"t2", "t3", TipoUnion::inner, {{"k2", "k2"}}, {}}},
      {},
      false};
  EXPECT_EQ(contar(s, plan), 1440000.0);
  auto r = unir_plan(s, plan, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), mensaje_union_grande(1440000.0));
  EXPECT_NE(r.error().find("about 1,400,000 rows"), std::string::npos) << r.error();
  EXPECT_EQ(prueba::tablas_temporales(s), 0);
}

}  // namespace
}  // namespace hk
