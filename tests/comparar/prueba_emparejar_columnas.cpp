/*
 * Checks how the columns of two versions are paired by name: identical names first, then names
 * that become equal once normalised, provided there is exactly one on each side. Fixed examples
 * set the rules, and a slow reference written here is run against the real pairing on random lists
 * of names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "comparar/emparejar_columnas.h"

namespace hk {
namespace {

using Nombres = std::vector<std::string>;
using Pares = std::vector<std::pair<std::string, std::string>>;

TEST(EmparejarColumnas, NombreNormalizado) {
  EXPECT_EQ(normalizar_nombre_columna("Sq Ft"), "sqft");
  EXPECT_EQ(normalizar_nombre_columna("SqFt"), "sqft");
  EXPECT_EQ(normalizar_nombre_columna("sq_ft"), "sqft");
  EXPECT_EQ(normalizar_nombre_columna("Año-2º"), "año2º");
  // Case, spaces and punctuation go, accented letters stay in lower case. ½ is kept whereas № is
  // dropped.
  EXPECT_EQ(normalizar_nombre_columna("ÉTÉ ½ (№)"), "été½");
}

TEST(EmparejarColumnas, ExactosLuegoNormalizados) {
  auto e = emparejar_columnas(Nombres{"id", "Sq Ft", "Name", "gone"}, Nombres{"name", "SqFt", "id", "extra"});
  EXPECT_EQ(e.pares, (Pares{{"id", "id"}, {"Sq Ft", "SqFt"}, {"Name", "name"}}));
  EXPECT_EQ(e.solo_viejo, Nombres{"gone"});
  EXPECT_EQ(e.solo_nuevo, Nombres{"extra"});
  EXPECT_TRUE(e.ambiguas.empty());
}

TEST(EmparejarColumnas, Ambiguas) {
  auto e = emparejar_columnas(Nombres{"Sq Ft", "sq_ft", "a"}, Nombres{"SqFt", "a"});
  EXPECT_EQ(e.pares, (Pares{{"a", "a"}}));
  EXPECT_EQ(e.ambiguas, (Nombres{"Sq Ft", "sq_ft"}));
  // An ambiguous older column is listed twice, here and in ambiguas, because it also ends up
  // without a partner.
  EXPECT_EQ(e.solo_viejo, (Nombres{"Sq Ft", "sq_ft"}));
  EXPECT_EQ(e.solo_nuevo, Nombres{"SqFt"});
  // One older column and two newer ones of the same normalised name.
  auto f = emparejar_columnas(Nombres{"Sq Ft"}, Nombres{"SqFt", "sq_ft"});
  EXPECT_TRUE(f.pares.empty());
  EXPECT_EQ(f.ambiguas, Nombres{"Sq Ft"});
  EXPECT_EQ(f.solo_nuevo, (Nombres{"SqFt", "sq_ft"}));
}

// The pairing as first written, every column against every other: the reference of the pairing
// by name maps.
EmparejamientoColumnas emparejar_uno_a_uno(const Nombres& viejas, const Nombres& nuevas) {
  std::vector<std::optional<size_t>> pareja(viejas.size());
  std::vector<bool> tomada(nuevas.size(), false);
  // Exact names are settled first so that they no longer compete: with Sq Ft and SqFt against
  // SqFt, the second is paired and the first is left alone, not ambiguous.
  for (size_t i = 0; i < viejas.size(); ++i) {
    auto it = std::find(nuevas.begin(), nuevas.end(), viejas[i]);
    if (it == nuevas.end() || tomada[static_cast<size_t>(it - nuevas.begin())]) continue;
    pareja[i] = static_cast<size_t>(it - nuevas.begin());
    tomada[*pareja[i]] = true;
  }
  EmparejamientoColumnas r;
  for (size_t i = 0; i < viejas.size(); ++i) {
    if (pareja[i]) continue;
    const std::string n = normalizar_nombre_columna(viejas[i]);
    std::vector<size_t> candidatas;
    for (size_t j = 0; j < nuevas.size(); ++j)
      if (!tomada[j] && normalizar_nombre_columna(nuevas[j]) == n) candidatas.push_back(j);
    // The column counts itself, so 1 means no rival. A pair made in this loop had no rivals, so it
    // cannot alter the result for a later column.
    size_t rivales = 0;
    for (size_t k = 0; k < viejas.size(); ++k)
      if (!pareja[k] && normalizar_nombre_columna(viejas[k]) == n) ++rivales;
    if (candidatas.size() == 1 && rivales == 1) {
      pareja[i] = candidatas[0];
      tomada[candidatas[0]] = true;
    } else if (!candidatas.empty()) {
      // Without a candidate the name is merely missing from the newer side, which is not an
      // ambiguity.
      r.ambiguas.push_back(viejas[i]);
    }
  }
  for (size_t i = 0; i < viejas.size(); ++i) {
    if (pareja[i])
      r.pares.emplace_back(viejas[i], nuevas[*pareja[i]]);
    else
      r.solo_viejo.push_back(viejas[i]);
  }
  for (size_t j = 0; j < nuevas.size(); ++j)
    if (!tomada[j]) r.solo_nuevo.push_back(nuevas[j]);
  return r;
}

TEST(EmparejarColumnas, ComoUnaContraOtraConNombresAlAzar) {
  // Few stems written in several ways, so that exact, normalized, ambiguous and lone names mix.
  const Nombres formas = {"Sq Ft", "SqFt", "sq_ft", "Name", "name", "NAME ", "id", "ID", "a-b", "ab", "x", "Año"};
  // The fixed seed gives the same lists on each run, so a failure can be repeated.
  std::mt19937 g(7);
  for (int vuelta = 0; vuelta < 300; ++vuelta) {
    Nombres viejas, nuevas;
    for (Nombres* lado : {&viejas, &nuevas}) {
      // At most 7 names out of 12 different forms, so the loop below can find enough distinct ones
      // to finish.
      const size_t n = g() % 8;
      while (lado->size() < n) {
        std::string x = formas[g() % formas.size()];
        if (std::find(lado->begin(), lado->end(), x) == lado->end()) lado->push_back(x);
      }
    }
    auto e = emparejar_columnas(viejas, nuevas);
    auto r = emparejar_uno_a_uno(viejas, nuevas);
    EXPECT_EQ(e.pares, r.pares);
    EXPECT_EQ(e.ambiguas, r.ambiguas);
    EXPECT_EQ(e.solo_viejo, r.solo_viejo);
    EXPECT_EQ(e.solo_nuevo, r.solo_nuevo);
  }
}

TEST(EmparejarColumnas, SinClaves) {
  // Keys are removed by exact name: ID goes, id stays.
  EXPECT_EQ(columnas_sin_clave(Nombres{"ID", "id", "x"}, Nombres{"ID"}), (Nombres{"id", "x"}));
}

}  // namespace
}  // namespace hk
