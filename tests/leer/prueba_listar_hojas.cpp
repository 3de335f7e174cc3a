/*
 * Checks that sheet names come back in the order of the book, for xlsx and ods alike, and that the
 * file name alone decides whether a file is read as a workbook. Failures come back as values with
 * an error text, so each result is tested with ok() before it is used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "leer/apoyo_libros.h"
#include "leer/cargar_hoja.h"
#include "leer/listar_hojas.h"

namespace hk {
namespace {

namespace fs = std::filesystem;
using prueba::fixture;

TEST(ListarHojas, NombresEnOrdenDelLibro) {
  auto x = listar_hojas(fixture("varias.xlsx"));
  ASSERT_TRUE(x.ok()) << x.error();
  EXPECT_EQ(*x, (std::vector<std::string>{"Diez", "Cincuenta", "Otra", "Mezcla"}));
  auto o = listar_hojas(fixture("tipos.ods"));
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(*o, (std::vector<std::string>{"Datos", "Segunda", "Vacía"}));
}

TEST(ListarHojas, ExtensionEnCualquierCasoYDesconocida) {
  prueba::CarpetaTemporal carpeta;
  const auto& dir = carpeta.ruta();
  const auto mayus = (dir / "Report.XLSX").string();
  const auto xlsm = (dir / "Macros.Xlsm").string();
  const auto csv = (dir / "datos.csv").string();
  const auto oculto = (dir / ".xlsx").string();
  // All four copies hold the same valid xlsx bytes, so a difference in outcome can only come from
  // the name. std::filesystem sees ".xlsx" as a name without an extension.
  for (const auto& d : {mayus, xlsm, csv, oculto})
    fs::copy_file(fixture("varias.xlsx"), d, fs::copy_options::overwrite_existing);

  for (const auto& ruta : {mayus, xlsm}) {
    auto r = listar_hojas(ruta);
    ASSERT_TRUE(r.ok()) << ruta << ": " << r.error();
    EXPECT_EQ(r->size(), 4u);
  }
  auto s = prueba::nueva_sesion();
  auto carga = cargar_hoja(s.conexion(), "t1", mayus, std::nullopt);
  ASSERT_TRUE(carga.ok()) << carga.error();
  // With no sheet asked for, the load does not simply take the first one, "Diez".
  EXPECT_EQ(carga->hoja, "Cincuenta");

  for (const auto& ruta : {csv, oculto}) {
    auto r = listar_hojas(ruta);
    ASSERT_FALSE(r.ok()) << ruta;
    EXPECT_EQ(r.error(), "Cannot detect file format");
  }
}

}  // namespace
}  // namespace hk
