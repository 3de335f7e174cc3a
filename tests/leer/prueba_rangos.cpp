// Every workbook format: the sheets in order, the used range of each, no row from an empty
// sheet, and a failure for a sheet past the last.
#include <gtest/gtest.h>

#include "apoyo_archivos.h"
#include "apoyo_libro.h"
#include "leer/libro.h"

namespace hk {
namespace {

struct CasoRangos {
  const char* archivo;
  FormatoLibro formato;
  std::vector<std::string> hojas;
  std::vector<std::pair<uint64_t, uint64_t>> rangos;  // rows and columns (columns unchecked for 0 rows)
};

TEST(RangosDeHojas, CadaFormato) {
  const CasoRangos casos[] = {
      // The second sheet holds only a formatted blank cell; the third runs from row 2 /
      // column 1 to row 6 / column 6.
      // The fourth sheet has a blank third row and ends in column 5 of row 4.
      {"varias.xlsx", FormatoLibro::xlsx, {"Diez", "Cincuenta", "Otra", "Mezcla"}, {{10, 2}, {50, 3}, {50, 3}, {5, 5}}},
      {"libro.xls", FormatoLibro::xls, {"Datos", "Vacía", "Tercera"}, {{4, 10}, {0, 0}, {5, 6}}},
      {"libro.xlsb", FormatoLibro::xlsb, {"Datos", "Gráfico", "Tercera", "Vacía"}, {{7, 5}, {0, 0}, {8, 3}, {0, 0}}},
      {"tipos.ods", FormatoLibro::ods, {"Datos", "Segunda", "Vacía"}, {{10, 6}, {1, 1}, {0, 0}}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.archivo);
    auto l = abrir_libro(prueba::fixture(c.archivo), c.formato);
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ((*l)->hojas(), c.hojas);
    for (size_t i = 0; i < c.rangos.size(); ++i) {
      auto r = (*l)->rango(i);
      ASSERT_TRUE(r.ok()) << r.error();
      EXPECT_EQ(r->filas, c.rangos[i].first) << "sheet " << i;
      if (c.rangos[i].first) {
        EXPECT_EQ(r->columnas, c.rangos[i].second) << "sheet " << i;
      } else {
        EXPECT_TRUE(prueba::leer_hoja(**l, i).empty()) << "sheet " << i;
      }
    }
    EXPECT_FALSE((*l)->rango(c.rangos.size()).ok());
  }
}

}  // namespace
}  // namespace hk
