/*
 * Checks how .xlsb workbooks are opened, measured and read. A test opens a fixture with
 * abrir_xlsb, in some cases through abrir, then takes a sheet whole with leer_hoja, or asks rango
 * for its size and has recorrer hand over the rows one by one. Expected rows are built with small
 * cell makers and compared by esperar_fila. Failures travel as result values, so tests on bad
 * files compare the error text of whichever step gave up.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "apoyo_archivos.h"
#include "apoyo_libro.h"
#include "leer/libro.h"

namespace hk {
namespace {

using namespace prueba;

// A failed opening is recorded here and told to the caller as a null pointer: ASSERT macros need a
// void function, so the caller has to stop itself with ASSERT_TRUE before using the book.
std::unique_ptr<LectorLibro> abrir(const std::string& nombre) {
  auto r = abrir_xlsb(fixture(nombre));
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(*r) : nullptr;
}

TEST(LectorXlsb, TiposDeCelda) {
  // Both fixtures must give the same cells. The flag handed to fecha and duracion is what differs,
  // since a serial such as 45000 names another day in the 1904 system.
  for (bool de_1904 : {false, true}) {
    auto l = abrir(de_1904 ? "libro_1904.xlsb" : "libro.xlsb");
    ASSERT_TRUE(l);
    auto f = leer_hoja(*l, 0);
    ASSERT_EQ(f.size(), 7u);
    bool b = de_1904;
    esperar_fila(f[0], {texto("compartido"), texto("rico"), texto("en línea €"), vacia(), texto("rico en celda")},
                 "strings");
    esperar_fila(f[1], {entero(42), numero(-12.34), numero(1.5), numero(3.25), numero(123456789012345678.0)},
                 "numbers");
    esperar_fila(f[2], std::vector<Celda>(5), "blank row");
    esperar_fila(f[3], {fecha(45000, b), fecha(45000.5, b), duracion(1.5, b), fecha(1, b), booleano(true)}, "dates");
    esperar_fila(f[4],
                 {error(ErrorCelda::div0), error(ErrorCelda::na), error(ErrorCelda::datos), booleano(false), texto("")},
                 "errors");
    esperar_fila(f[5], {texto("de fórmula"), fecha(2, b), booleano(true), error(ErrorCelda::ref), numero(0.1)},
                 "formulas");
    esperar_fila(f[6], {vacia(), vacia(), entero(5), numero(6.5), texto("tercero")}, "short records");
  }
}

TEST(LectorXlsb, RangoQueNoEmpiezaEnA1) {
  auto l = abrir("libro.xlsb");
  ASSERT_TRUE(l);
  auto f = leer_hoja(*l, 2);
  ASSERT_EQ(f.size(), 8u);
  // Index 0 is the first row of the range, not row 1 of the sheet; the two rows checked pin
  // opposite corners of an 8 by 3 block.
  esperar_fila(f[0], {texto("arriba"), vacia(), vacia()}, "first");
  esperar_fila(f[7], {vacia(), vacia(), entero(7)}, "last");
}

TEST(LectorXlsb, CeldaLejanaNoOcupaElRectangulo) {
  auto l = abrir("xlsb_danados/lejana.xlsb");
  ASSERT_TRUE(l);
  auto r = l->rango(0);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->filas, 1048576u);
  EXPECT_EQ(r->columnas, 16384u);
  uint64_t filas = 0, con_valor = 0;
  // The range spans 1,048,576 x 16,384 cells, some 17 thousand million, so rows are taken one at a
  // time and none is kept.
  auto rr = l->recorrer(0, [&](const FilaCeldas& f) -> Resultado<bool> {
    ++filas;
    // Looking at the two end cells alone keeps the check cheap over a million rows. It counts
    // rows, not cells: a row filled at both ends would count once.
    if (f.front().tipo != Celda::Tipo::vacia || f.back().tipo != Celda::Tipo::vacia) ++con_valor;
    EXPECT_EQ(f.size(), 16384u);
    return true;
  });
  ASSERT_TRUE(rr.ok()) << rr.error();
  EXPECT_EQ(filas, 1048576u);
  EXPECT_EQ(con_valor, 2u);
}

TEST(LectorXlsb, FilasDesordenadas) {
  auto l = abrir_xlsb(fixture("xlsb_danados/desordenada.xlsb"));
  ASSERT_TRUE(l.ok()) << l.error();
  auto filas = leer_hoja(**l, 0);
  // The range runs from row 2 to row 5, hence 5 - 2 + 1 = 4 rows in rising order, with row 3
  // filled in as blank.
  ASSERT_EQ(filas.size(), 4u);
  esperar_fila(filas[0], {entero(1)}, "row 2");
  esperar_fila(filas[1], {vacia()}, "row 3");
  esperar_fila(filas[3], {entero(1)}, "row 5");
}

TEST(LectorXlsb, FormatoDanadoEsGeneral) {
  auto l = abrir_xlsb(fixture("xlsb_danados/formato_corto.xlsb"));
  ASSERT_TRUE(l.ok()) << l.error();
  auto filas = leer_hoja(**l, 0);
  ASSERT_EQ(filas.size(), 1u);
  // Without a readable format the value 45000 stays a plain number instead of becoming a date, and
  // the sheet still opens.
  esperar_fila(filas[0], {numero(45000)}, "row 1");
}

TEST(LectorXlsb, NombresDeParteConBarrasInvertidas) {
  // Entry names written "xl\worksheets\sheet1.bin": the parts are found all the same.
  auto l = abrir("barras_invertidas.xlsb");
  ASSERT_TRUE(l);
  auto filas = leer_hoja(*l, 0);
  ASSERT_EQ(filas.size(), 1u);
  esperar_fila(filas[0], {texto("a"), entero(5)}, "row 1");
}

TEST(LectorXlsb, ArchivosDanadosDanUnTexto) {
  struct Caso {
    const char* archivo;
    const char* texto;
  } casos[] = {
      {"registro_largo.xlsb", "The .xlsb workbook is damaged: a record runs past the end of its part."},
      {"texto_largo.xlsb", "The .xlsb workbook is damaged: a cell text runs past its record."},
      {"compartido_largo.xlsb", "The .xlsb workbook is damaged: a shared string runs past its record."},
      {"fila_lejana.xlsb", "The .xlsb workbook is damaged: a row lies beyond the last row of a sheet."},
      {"columna_lejana.xlsb", "The .xlsb workbook is damaged: a cell lies beyond the last column of a sheet."},
      {"compartido_ausente.xlsb", "The .xlsb workbook is damaged: a cell refers to a missing shared string."},
      {"repetida.xlsb", "The sheet holds two values for the same cell."},
      {"inflada.xlsb", "The .xlsb workbook is damaged: the part xl/sharedStrings.bin is too large."},
      {"mayor_que_declara.xlsb", ""},
      {"doctype.xlsb", "The .xlsb workbook is damaged: the part _rels/.rels declares a document type."},
  };
  // Opening, measuring or walking may report the damage, and a case does not say which: the first
  // step to fail supplies the text. If none fails, error stays empty and either check below
  // catches it.
  for (const auto& c : casos) {
    std::string error;
    auto l = abrir_xlsb(fixture(std::string("xlsb_danados/") + c.archivo));
    if (!l.ok()) {
      error = l.error();
    } else {
      auto r = (*l)->rango(0);
      if (!r.ok()) {
        error = r.error();
      } else {
        auto rr = (*l)->recorrer(0, [](const FilaCeldas&) -> Resultado<bool> { return true; });
        if (!rr.ok()) error = rr.error();
      }
    }
    if (*c.texto)
      EXPECT_EQ(error, c.texto) << c.archivo;
    else
      EXPECT_FALSE(error.empty()) << c.archivo;
  }
}

TEST(LectorXlsb, ArchivoCortadoBasuraOAusente) {
  prueba::CarpetaTemporal carpeta;
  const auto& dir = carpeta.ruta();
  std::string entero_ = leer_archivo(fixture("libro.xlsb"));
  std::string cortado = (dir / "cortado.xlsb").string();
  // A zip keeps its directory at the end, so the first half alone has lost it.
  escribir_archivo(cortado, entero_.substr(0, entero_.size() / 2));
  auto r = abrir_xlsb(cortado);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The file is not an .xlsb workbook.");
  std::string basura = (dir / "basura.xlsb").string();
  escribir_archivo(basura, std::string(5000, '\x5a'));
  r = abrir_xlsb(basura);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The file is not an .xlsb workbook.");
  r = abrir_xlsb((dir / "no_existe.xlsb").string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  // An .xls file is a compound file without an encrypted package.
  r = abrir_xlsb(fixture("libro.xls"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The file is not an .xlsb workbook.");
}

}  // namespace
}  // namespace hk
