// .xls workbooks as other programs save them: Excel 5.0/95, streams named in capitals, cells
// out of row order, older formula records, a damaged number format, a shared string table that
// states more strings than it holds, Excel 3 and 4 files.
#include <gtest/gtest.h>

#include "leer/apoyo_libros.h"
#include "leer/cargar_hoja.h"

namespace hk {
namespace {

using prueba::FilasTexto;
using prueba::fixture;
using O = std::optional<std::string>;
const O N = std::nullopt;

using prueba::cargar;

TEST(XlsVariantes, Excel95ConPaginaDeCodigos) {
  auto s = prueba::nueva_sesion();
  auto c = cargar(s, "biff5.xls");
  EXPECT_EQ(c.hoja.hoja, "\u041b\u0438\u0441\u0442");
  EXPECT_EQ(
      c.hoja.columnas,
      (std::vector<std::string>{"\u0418\u043c\u044f", "\u0427\u0438\u0441\u043b\u043e", "\u0414\u0430\u0442\u0430",
                                "\u0414\u043b\u0438\u0442\u0435\u043b\u044c\u043d\u043e\u0441\u0442\u044c",
                                "\u0424\u043e\u0440\u043c\u0443\u043b\u0430", "\u041f\u0440\u043e\u0447\u0435\u0435"}));
  FilasTexto esperadas = {
      {"\u041f\u0440\u0438\u0432\u0435\u0442", "3.25", "1904-01-02", "36:00:00", "2.5", "TRUE"},
      {"\u0411\u043e\u0433\u0430\u0442\u044b\u0439", "-7", "00:00:00", "12.34", "\u0438\u0442\u043e\u0433", "#DIV/0!"},
      {"x", "0.0000123456789", "TRUE", "#N/A", N, N},
  };
  EXPECT_EQ(c.filas, esperadas);
}

TEST(XlsVariantes, DesordenYFormulasAntiguas) {
  auto s = prueba::nueva_sesion();
  auto c = cargar(s, "desordenado.xls");
  EXPECT_EQ(c.hoja.columnas, (std::vector<std::string>{"Nombre", "Valor", "Fecha"}));
  EXPECT_EQ(c.filas, (FilasTexto{{"a", "1.5", "2023-03-15"}, {"c", "3", N}, {"d", "de texto", N}}));
}

TEST(XlsVariantes, CeldaDobleFueraDeOrden) {
  auto s = prueba::nueva_sesion();
  auto r = cargar_hoja(s.conexion(), "t1", fixture("xls_danados/celda_doble.xls"), std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The sheet holds two values for the same cell.");
}

TEST(XlsVariantes, FlujoEnMayusculasYFormatoDanado) {
  for (const char* archivo : {"book_mayusculas.xls", "formato_corto.xls"}) {
    auto s = prueba::nueva_sesion();
    auto c = cargar(s, archivo);
    EXPECT_EQ(c.hoja.columnas, (std::vector<std::string>{"Nombre", "Valor"})) << archivo;
    const std::string valor = std::string(archivo) == "formato_corto.xls" ? "45000" : "2023-03-15";
    EXPECT_EQ(c.filas, (FilasTexto{{"a", valor}})) << archivo;
  }
}

TEST(XlsVariantes, TablaDeCadenasQueDeclaraDeMas) {
  // The stated count of shared strings is only a hint: the strings written are read.
  auto s = prueba::nueva_sesion();
  auto c = cargar(s, "sst_de_sobra.xls");
  EXPECT_EQ(c.hoja.columnas, (std::vector<std::string>{"Nombre", "Valor"}));
  EXPECT_EQ(c.filas, (FilasTexto{{"a", "3"}}));
  // A cell naming a string past those written is still refused.
  auto s2 = prueba::nueva_sesion();
  auto r = cargar_hoja(s2.conexion(), "t1", fixture("xls_danados/sst_corta.xls"), std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The .xls workbook is damaged: a cell refers to a missing shared string.");
}

TEST(XlsVariantes, FormatosMasAntiguosConSuMensaje) {
  for (const char* archivo : {"xls_danados/excel3.xls", "xls_danados/excel4.xls"}) {
    auto s = prueba::nueva_sesion();
    auto r = cargar_hoja(s.conexion(), "t1", fixture(archivo), std::nullopt);
    ASSERT_FALSE(r.ok()) << archivo;
    EXPECT_EQ(r.error(),
              "This .xls workbook was saved in a format older than Excel 5.0 (Excel 2, 3 or 4), which cannot be "
              "read. Save it in a newer Excel format and try again.");
  }
  // An Excel 5.0/95 workbook stream without sheets opens, and has none.
  auto s = prueba::nueva_sesion();
  auto r = cargar_hoja(s.conexion(), "t1", fixture("xls_danados/antiguo.xls"), std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The workbook has no sheets.");
}

}  // namespace
}  // namespace hk
