/*
 * Loads sheets of OpenDocument workbooks into database tables and compares the column names, cell
 * texts and error messages, and also walks one sheet directly through the reader. Loading takes
 * names from a header row and drops blank rows, while the walk hands over the whole range.
 */
#include <gtest/gtest.h>

#include <string>

#include "leer/apoyo_libros.h"
#include "leer/cargar_hoja.h"
#include "leer/libro.h"

namespace hk {
namespace {

using prueba::FilasTexto;
using prueba::fixture;
using O = std::optional<std::string>;
// Null marks a cell without a value; it differs from "", which the third expected row holds under
// Logico.
const O N = std::nullopt;

TEST(LectorOds, TiposRepeticionesYCeldasCubiertas) {
  auto s = prueba::nueva_sesion();
  auto r = cargar_hoja(s.conexion(), "t1", fixture("tipos.ods"), std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->hoja, "Datos");
  EXPECT_EQ(r->columnas, (std::vector<std::string>{"Nombre", "Valor", "Fecha", "Hora", "Logico", "Otro"}));
  // Times stay durations, so 36 hours is not wrapped to 12.
  FilasTexto esperadas = {
      {"Ana", "42", "2023-03-15", "PT18H00M00S", "TRUE", "0.25"},
      {"dos   partes\ty\nsalto\ncon estilo enlace", "3.25", "2023-03-15T12:30:00", "PT36H00M00S", "FALSE", "#DIV/0!"},
      {"unida", N, N, N, "", N},
      {"7", "7", "7", N, N, N},
      {"7", "7", "7", N, N, N},
      {"final", N, N, N, N, N},
  };
  EXPECT_EQ(prueba::leer_tabla(s, "t1"), esperadas);
}

TEST(LectorOds, RecorridoYHojaVacia) {
  auto libro = abrir_ods(fixture("tipos.ods"));
  ASSERT_TRUE(libro.ok()) << libro.error();

  // The plain walk gives every row of the range, blank ones included, each of full width.
  size_t filas = 0;
  auto r = (*libro)->recorrer(0, [&](const FilaCeldas& f) -> Resultado<bool> {
    EXPECT_EQ(f.size(), 6u);
    ++filas;
    // True asks for the next row.
    return true;
  });
  ASSERT_TRUE(r.ok()) << r.error();
  // One header and six data rows were loaded from these 10, so loading leaves three out.
  EXPECT_EQ(filas, 10u);

  auto s = prueba::nueva_sesion();
  auto vacia = cargar_hoja(s.conexion(), "t1", fixture("tipos.ods"), std::string("Vacía"));
  ASSERT_FALSE(vacia.ok());
  EXPECT_EQ(vacia.error(), "The sheet \u201cVacía\u201d is empty.");
  auto segunda_carga = cargar_hoja(s.conexion(), "t2", fixture("tipos.ods"), std::string("Segunda"));
  ASSERT_TRUE(segunda_carga.ok()) << segunda_carga.error();
  EXPECT_EQ(segunda_carga->columnas, std::vector<std::string>{"sola"});
  // A sheet with only a header loads as an empty table, whereas one with no cells fails.
  EXPECT_EQ(*contar_filas(s, "t2"), 0u);
}

TEST(LectorOds, Cifrado) {
  auto libro = abrir_ods(fixture("cifrado.ods"));
  ASSERT_FALSE(libro.ok());
  EXPECT_NE(libro.error().find("encrypted"), std::string::npos) << libro.error();
}

}  // namespace
}  // namespace hk
