// Comparisons of tables of many columns: the sides' values read as one column give the same
// report and result tables as each cell's test named in the statement, and a run that fails
// half-way leaves the previous results, no scratch table, and an engine that opens files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoyo_tablas_anchas.h"
#include "comparar/apoyo_comparar.h"
#include "comparar/comparar_versiones.h"

namespace hk {
namespace {

using prueba::abrir_tabla;
using prueba::Celda;
using prueba::contenido;
using prueba::Filas;
using prueba::tablas_cmp;
using Nombres = std::vector<std::string>;

const Celda N = std::nullopt;

// The cell of row i, column j of one side: every kind of difference between the sides, spread
// over rows and columns (j + 2 * i), and NULL on both where the kind says so.
Celda celda(size_t i, size_t j, bool nuevo) {
  const std::string n = std::to_string(i * 31 + j);
  switch ((j + 2 * i) % 10) {
    case 0: return "v" + n;                                            // the same
    case 1: return (nuevo ? "b" : "a") + n;                            // changed
    case 2: return nuevo ? Celda("$12.5") : Celda("12.50");            // the same number
    case 3: return nuevo ? Celda("ABC" + n) : Celda("Abc" + n);        // letter case only
    case 4: return nuevo ? Celda("N/A") : Celda("");                   // blank against a null word
    case 5: return nuevo ? Celda("x") : N;                             // absent against a value
    case 6: return nuevo ? Celda("x" + n + " ") : Celda("x" + n);      // blanks around
    case 7: return nuevo ? Celda("01/05/2024") : Celda("2024-01-05");  // the same date
    case 8: return N;                                                  // absent on both
    default: return nuevo ? Celda(" ") : Celda("\t");                  // blanks on both
  }
}

// An older and a newer version on key "id": keys K0 to K5 (K2 twice in the older one, once in
// the newer one, so the second is gone), a row without key on each side, K1 gone and K9 new; `columnas` more columns
// with the names `nombres` (the first ones, then "c<j>"), in one order on both sides.
void abrir_versiones(Sesion& s, size_t columnas, const Nombres& nombres) {
  Nombres todas = {"id"};
  for (size_t j = 0; j < columnas; ++j) todas.push_back(j < nombres.size() ? nombres[j] : "c" + std::to_string(j));
  auto filas = [&](const std::vector<Celda>& claves, bool nuevo) {
    Filas r;
    for (size_t i = 0; i < claves.size(); ++i) {
      std::vector<Celda> f = {claves[i]};
      for (size_t j = 0; j < columnas; ++j) f.push_back(celda(i, j, nuevo));
      r.push_back(f);
    }
    return r;
  };
  abrir_tabla(s, "vieja", "old.csv", todas, filas({"K0", "K1", "K2", "K2", "", "K3", "K4", "K5"}, false));
  abrir_tabla(s, "nueva", "new.csv", todas, filas({"K0", "K2", "K9", "n/a", "K3", "K5", "K4"}, true));
}

struct Comparacion {
  InformeComparacion informe;
  Filas cambios, nuevas, borradas;
  bool operator==(const Comparacion&) const = default;
};

Comparacion comparar(Sesion& s, const PlanComparar& plan, LecturaCeldas lectura) {
  auto r = comparar_versiones(s, plan, lectura);
  EXPECT_TRUE(r.ok()) << r.error();
  if (!r) return {};
  return {*r, contenido(s, "cmp_cambios"), contenido(s, "cmp_nuevas"), contenido(s, "cmp_borradas")};
}

TEST(CompararAncho, LeerPorColumnaIgualQuePorFila) {
  struct Caso {
    const char* que;
    size_t columnas;
    Nombres nombres;
    bool ignorar_espacios;
  };
  const Caso casos[] = {
      {"wide", prueba::kColumnasAnchas, {}, true},
      {"wide, blanks compared", prueba::kColumnasAnchas, {}, false},
      // A column named rowid numbers the rows by count; names like the statements' own.
      {"hostile names",
       24,
       {"RowID", "__fila", "__r", "__i", "__x", "Key", "x'\"; DROP TABLE vieja; --", "{0} $T"},
       true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    Sesion s = prueba::nueva_sesion();
    abrir_versiones(s, c.columnas, c.nombres);
    const PlanComparar plan{"vieja", "nueva", {{"id", "id"}}, {}, c.ignorar_espacios};
    Comparacion por_fila = comparar(s, plan, LecturaCeldas::por_fila);
    Comparacion por_columna = comparar(s, plan, LecturaCeldas::por_columna);
    EXPECT_EQ(por_columna, por_fila);
    EXPECT_EQ(comparar(s, plan, LecturaCeldas::segun_forma), por_fila);
    EXPECT_EQ(por_fila.informe.columnas.size(), c.columnas);
    EXPECT_GT(por_fila.informe.celdas_cambiadas, c.columnas / 2);
    EXPECT_GT(por_fila.informe.mismo_valor, 0u);
    EXPECT_EQ(por_fila.informe.nuevas, 1u);
    EXPECT_EQ(por_fila.informe.borradas, 2u);
    ASSERT_EQ(por_fila.nuevas.size(), 1u);
    EXPECT_EQ(por_fila.nuevas[0][0], "K9");
    ASSERT_EQ(por_fila.borradas.size(), 2u);
    EXPECT_EQ(por_fila.borradas[0][0], "K1");
    EXPECT_EQ(por_fila.borradas[1][0], "K2");
    EXPECT_EQ(tablas_cmp(s), (Nombres{"cmp_borradas", "cmp_cambios", "cmp_nuevas"}));
  }
}

TEST(CompararAncho, UnFalloAMitadDejaLoAnteriorYElMotorUsable) {
  Sesion s = prueba::nueva_sesion();
  abrir_versiones(s, prueba::kColumnasAnchas, {});
  const PlanComparar plan{"vieja", "nueva", {{"id", "id"}}, {}, true};
  ASSERT_TRUE(comparar_versiones(s, plan).ok());
  const Filas cambios = contenido(s, "cmp_cambios"), nuevas = contenido(s, "cmp_nuevas"),
              borradas = contenido(s, "cmp_borradas");
  // A column both tables lost, after the first statements' columns: the run fails there.
  for (auto& t : s.abiertas) t.columnas.push_back("perdida");
  for (LecturaCeldas lectura : {LecturaCeldas::segun_forma, LecturaCeldas::por_fila}) {
    auto r = comparar_versiones(s, plan, lectura);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("perdida"), std::string::npos) << r.error();
    EXPECT_EQ(contenido(s, "cmp_cambios"), cambios);
    EXPECT_EQ(contenido(s, "cmp_nuevas"), nuevas);
    EXPECT_EQ(contenido(s, "cmp_borradas"), borradas);
    EXPECT_EQ(prueba::tablas_de(s), (Nombres{"cmp_borradas", "cmp_cambios", "cmp_nuevas", "nueva", "vieja"}));
  }
  prueba::abre_y_muestra_un_archivo(s);
}

}  // namespace
}  // namespace hk
