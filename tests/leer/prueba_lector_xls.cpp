/*
 * Reads .xls workbooks cell by cell and compares type, value and date system with what is
 * expected, then feeds the reader damaged files and checks the exact message. Opening yields a
 * reader that lists its sheets, gives a sheet's range and walks its rows through a callback.
 * Copies damaged in the container are made from a good fixture by patching single 32-bit fields,
 * while faults inside the workbook stream come from ready-made files.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "apoyo_archivos.h"
#include "apoyo_libro.h"
#include "leer/libro.h"

namespace hk {
namespace {

using namespace prueba;

// Gives null when opening fails, after recording the error, so callers must assert the pointer
// before using it.
std::unique_ptr<LectorLibro> abrir(const std::string& nombre) {
  auto r = abrir_xls(fixture(nombre));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(*r) : nullptr;
}

TEST(LectorXls, TiposDeCelda) {
  for (bool de_1904 : {false, true}) {
    auto l = abrir(de_1904 ? "libro_1904.xls" : "libro.xls");
    ASSERT_TRUE(l);
    auto filas = leer_hoja(*l, 0);
    ASSERT_EQ(filas.size(), 4u);
    // xlwt counts its dates from the workbook's own epoch.
    double dia = de_1904 ? 45000 - 1462 : 45000;
    // In the 1904 system the same calendar day has a serial 1462 lower: 45000 becomes 43538. The
    // time alone (0.75, or 18:00) and the duration (1.5 days, or 36 hours) have no day to shift,
    // so they are equal in both files.
    esperar_fila(filas[1],
                 {texto("hola ñ €"), entero(42), numero(3.25), fecha(dia, de_1904), fecha(dia + 0.5, de_1904),
                  fecha(0.75, de_1904), duracion(1.5, de_1904), booleano(true), error(ErrorCelda::div0), vacia()},
                 de_1904 ? "1904 row 1" : "row 1");
    // A blank row inside the range is delivered at full width, not skipped, which keeps later rows
    // at their right index.
    esperar_fila(filas[2], std::vector<Celda>(10), "blank row");
    // xlwt writes an empty text as a blank cell.
    esperar_fila(filas[3],
                 {vacia(), entero(-7), numero(123456789012345678.0), vacia(), vacia(), vacia(), vacia(),
                  booleano(false), error(ErrorCelda::na), texto("fin")},
                 "row 3");
  }
}

TEST(LectorXls, RangoQueNoEmpiezaEnA1) {
  auto l = abrir("libro.xls");
  ASSERT_TRUE(l);
  auto filas = leer_hoja(*l, 2);
  ASSERT_EQ(filas.size(), 5u);
  // The first row has nothing in column 0 and ends before column 5, so the width of six must come
  // from the whole range and not from its first row.
  std::vector<Celda> primera(6), ultima(6);
  primera[2] = texto("arriba");
  ultima[5] = texto("abajo");
  esperar_fila(filas[0], primera, "first");
  esperar_fila(filas[4], ultima, "last");
  std::vector<Celda> media(6);
  media[0] = entero(1);
  esperar_fila(filas[3], media, "middle");
}

TEST(LectorXls, FormulasTextosCompartidosY1904) {
  auto l = abrir("formulas.xls");
  ASSERT_TRUE(l);
  // The chart sheet keeps its place in the list, so "Otra" is index 2. Asking for the chart's
  // range succeeds with zero rows.
  EXPECT_EQ(l->hojas(), (std::vector<std::string>{"Fórmulas", "Gráfico", "Otra"}));
  auto filas = leer_hoja(*l, 0);
  ASSERT_EQ(filas.size(), 3u);
  esperar_fila(filas[0], {texto("uno"), texto("abcdía€"), texto("rico"), texto("etiqueta"), vacia(), vacia()}, "row 1");
  // A formula that gave an empty text stays a text cell, distinct from the empty cell after it.
  esperar_fila(filas[1], {texto("resultado"), booleano(true), error(ErrorCelda::ref), numero(2.5), texto(""), vacia()},
               "row 2");
  esperar_fila(filas[2],
               {entero(-5), numero(12.34), fecha(1, true), duracion(2, true), fecha(0.5, true), error(ErrorCelda::num)},
               "row 3");
  auto grafico = l->rango(1);
  ASSERT_TRUE(grafico.ok());
  EXPECT_EQ(grafico->filas, 0u);
  auto otra = leer_hoja(*l, 2);
  ASSERT_EQ(otra.size(), 1u);
  esperar_fila(otra[0], {entero(7)}, "other sheet");
}

TEST(LectorXls, LaVisitaPuedeDetenerse) {
  auto l = abrir("libro.xls");
  ASSERT_TRUE(l);
  int vistas = 0;
  // Returning false ends the walk early and still counts as success: the sheet has four rows but
  // only two are seen.
  auto r = l->recorrer(0, [&](const FilaCeldas&) -> Resultado<bool> { return ++vistas < 2; });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(vistas, 2);
  // A failure from the callback ends the walk too, and its text comes back unchanged.
  auto f = l->recorrer(0, [&](const FilaCeldas&) -> Resultado<bool> { return fallo("alto"); });
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "alto");
}

// Compound files keep streams under 4096 bytes in a mini stream of 64-byte sectors with its own
// allocation table. Both ways of reaching the workbook must give equal sheets and cells.
TEST(LectorXls, FlujoEnElMiniFlujo) {
  auto grande = abrir("formulas.xls");
  auto mini = abrir("mini.xls");
  ASSERT_TRUE(grande && mini);
  EXPECT_EQ(mini->hojas(), grande->hojas());
  auto a = leer_hoja(*grande, 0), b = leer_hoja(*mini, 0);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) esperar_fila(b[i], a[i], "row " + std::to_string(i));
}

// Copying with memcpy allows an unaligned position; the four bytes at pos must lie inside b.
uint32_t le32_en(const std::string& b, size_t pos) {
  uint32_t v;
  std::memcpy(&v, b.data() + pos, 4);
  return v;
}

void poner_le32(std::string& b, size_t pos, uint32_t v) { std::memcpy(b.data() + pos, &v, 4); }

TEST(LectorXls, ArchivosDanadosDanUnTexto) {
  prueba::CarpetaTemporal carpeta;
  const auto& dir = carpeta.ruta();
  // The header fills the first 512 bytes, so sector n starts at (n + 1) * 512. Allocation entries
  // take four bytes each, which puts the entry of sector 1 at fat + 4.
  const std::string original = leer_archivo(fixture("libro.xls"));
  // xlwt keeps the workbook stream in the sectors from 0 on; the allocation table's first
  // sector is named in the header.
  size_t fat = (static_cast<size_t>(le32_en(original, 76)) + 1) * 512;
  struct Caso {
    std::string nombre;
    std::string bytes;
    std::string texto;
  };
  std::vector<Caso> casos;
  {
    std::string b = original;
    poner_le32(b, fat + 4, 0);  // sector 1 leads back to sector 0
    casos.push_back({"bucle.xls", b, "The .xls workbook is damaged: a sector chain loops."});
  }
  {
    std::string b = original;
    // This is still an ordinary sector number, not one of the reserved end or free marks, so the
    // chain is followed there.
    poner_le32(b, fat + 4, 0x00FFFFF0);
    casos.push_back({"lejos.xls", b, "The .xls workbook is damaged: a sector chain points past the end of the file."});
  }
  {
    std::string b = original;
    poner_le32(b, 44, 0x7FFFFFFF);  // more allocation sectors than the file holds
    casos.push_back(
        {"fat_enorme.xls", b, "The .xls workbook is damaged: its allocation table is larger than the file."});
  }
  // 1500 bytes leave the header and sector 0 whole but cut sector 1, which would end at 1536.
  casos.push_back({"cortado.xls", original.substr(0, 1500),
                   "The .xls workbook is damaged: a sector lies past the end of the file."});
  // Shorter than the header itself; the next two are long enough but lack the compound file
  // signature.
  casos.push_back({"corto.xls", original.substr(0, 100), "The file is not an .xls workbook."});
  casos.push_back({"basura.xls", std::string(4096, '\x33'), "The file is not an .xls workbook."});
  casos.push_back({"xlsb.xls", leer_archivo(fixture("libro.xlsb")), "The file is not an .xls workbook."});
  for (const auto& c : casos) {
    std::string ruta = (dir / c.nombre).string();
    escribir_archivo(ruta, c.bytes);
    auto r = abrir_xls(ruta);
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error(), c.texto) << c.nombre;
  }
  struct Fijo {
    const char* archivo;
    const char* texto;
  } fijos[] = {
      {"xls_danados/registro_largo.xls",
       "The .xls workbook is damaged: a record runs past the end of the workbook stream."},
      {"xls_danados/clave.xls", "The workbook is password-protected. Remove the password in Excel and try again."},
  };
  for (const auto& f : fijos) {
    auto r = abrir_xls(fixture(f.archivo));
    ASSERT_FALSE(r.ok()) << f.archivo;
    EXPECT_EQ(r.error(), f.texto) << f.archivo;
  }
  // A missing file reports the system's error, not a damaged workbook.
  auto r = abrir_xls((dir / "no_existe.xls").string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace hk
