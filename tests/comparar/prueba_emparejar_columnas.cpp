#include <gtest/gtest.h>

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
  EXPECT_EQ(e.solo_viejo, (Nombres{"Sq Ft", "sq_ft"}));
  EXPECT_EQ(e.solo_nuevo, Nombres{"SqFt"});
  // One older column and two newer ones of the same normalised name.
  auto f = emparejar_columnas(Nombres{"Sq Ft"}, Nombres{"SqFt", "sq_ft"});
  EXPECT_TRUE(f.pares.empty());
  EXPECT_EQ(f.ambiguas, Nombres{"Sq Ft"});
  EXPECT_EQ(f.solo_nuevo, (Nombres{"SqFt", "sq_ft"}));
}

TEST(EmparejarColumnas, SinClaves) {
  EXPECT_EQ(columnas_sin_clave(Nombres{"ID", "id", "x"}, Nombres{"ID"}), (Nombres{"id", "x"}));
}

}  // namespace
}  // namespace hk
