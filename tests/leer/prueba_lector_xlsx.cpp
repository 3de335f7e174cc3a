/*
 * Loads xlsx and ods fixtures into a database table and compares its column names and rows, read
 * back as text, with the expected ones. Plain cases go through cargar, which returns both the
 * sheet's description and its rows; cases that must fail call cargar_hoja and look at the error.
 * Where the way of reading could matter, esperar_en_cada_camino repeats one load along several
 * roads and wants the same table from each. Loads get a fresh session, so a table left by one
 * cannot be taken for the result of another.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>

#include "leer/apoyo_libros.h"
#include "leer/cargar_hoja.h"
#include "leer/libro.h"
#include "leer/libro/bloques_hoja.h"

namespace hk {
namespace {

using prueba::FilasTexto;
using prueba::fixture;
using O = std::optional<std::string>;
// NULL in an expected row: a cell with no value. It differs from "", which is a text of no
// characters; TiposDeCelda expects both.
const O N = std::nullopt;

using prueba::cargar;

// Sets the size of the blocks sheets are cut into while it lives.
struct BloquesDe {
  explicit BloquesDe(size_t bytes) { fijar_bloque_hoja(bytes); }
  // Runs on early returns too, so a failed ASSERT does not leave tiny blocks to later tests. It
  // puts back the default, not the size in force before, so two of these should not be nested.
  ~BloquesDe() { fijar_bloque_hoja(kBloqueHojaPorDefecto); }
};

// A fixture's sheet loaded by every road gives these columns and rows: measured first, in one
// guessed pass on one thread, and in one guessed pass cut into blocks of a row on several threads
// (which must then have read it).
void esperar_en_cada_camino(const std::string& archivo, const std::optional<std::string>& hoja,
                            const std::vector<std::string>& columnas, const FilasTexto& filas) {
  struct Camino {
    const char* nombre;
    CaminoCarga camino;
    // In bytes. One byte is less than a row takes, so blocks come down to single rows even in a
    // small fixture; above 0, the load must also show up in the count of sheets read in blocks.
    size_t bloque;
  };
  for (const Camino& k : {Camino{"measured", CaminoCarga::medida, 0}, Camino{"one pass", CaminoCarga::una_pasada, 0},
                          Camino{"blocks", CaminoCarga::una_pasada, 1}}) {
    SCOPED_TRACE(archivo + " read " + k.nombre);
    // In force before the book is opened and, being declared first, undone only after the session
    // and the book are gone.
    BloquesDe b(k.bloque);
    auto s = prueba::nueva_sesion();
    auto libro = abrir_libro(fixture(archivo), FormatoLibro::xlsx);
    // An ASSERT here leaves this function, not the test that called it: the remaining roads are
    // skipped and the test goes on after the call.
    ASSERT_TRUE(libro.ok()) << libro.error();
    // The counter keeps growing while the tests run, so the difference is what tells about this
    // load. A test that calls this function twice would break a check on the bare count.
    const size_t antes = hojas_leidas_en_bloques();
    auto r = cargar_hoja_de_libro(s.conexion(), "t1", **libro, hoja, std::numeric_limits<uint64_t>::max(), k.camino);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->columnas, columnas);
    EXPECT_EQ(prueba::leer_tabla(s, "t1"), filas);
    if (k.bloque > 0) {
      EXPECT_EQ(hojas_leidas_en_bloques() - antes, 1u);
    }
  }
}

TEST(LectorXlsx, TiposDeCelda) {
  auto s = prueba::nueva_sesion();
  auto c = cargar(s, "tipos.xlsx");
  EXPECT_EQ(c.hoja.hoja, "Datos");
  EXPECT_EQ(c.hoja.columnas, (std::vector<std::string>{"Texto", "Numero", "Fecha", "Hora", "Duracion", "Otro"}));
  // Values come back in the form a reader would see. The duration 36:00:00 is a day and a half and
  // passes 24 hours, while 18:00:00 in the column before is a time of day. 123456789012345680 ends
  // in 80 because doubles of that size lie 16 apart, so the last digits cannot be told exactly.
  FilasTexto esperadas = {
      {"  con espacios ", "42", "2023-03-15", "18:00:00", "36:00:00", "TRUE"},
      {"Rico en partes", "3.25", "2023-03-15 12:00:00", "12:00:00", "-6:00:00", "#DIV/0!"},
      {"l\u00ednea\r\nnueva & \u00f1", "123456789012345680", "de f\u00f3rmula", "FALSE", "#N/A", "7"},
      {"en l\u00ednea", "150000000000000000000", "0.0000001", "2.5", "", "#DATA!"},
      {"x", "y", N, "z", "w", N},
      {"sin n\u00famero", N, N, N, N, "#SPILL!"},
      {"#NAME?", "#NULL!", "#NUM!", "#REF!", "#VALUE!", "#DATA!"},
  };
  EXPECT_EQ(c.filas, esperadas);
}

// Day 0 of this system is 1904-01-01, so serial 1 gives 1904-01-02. Serial 45000, which is
// 2023-03-15 in the 1900 system, falls 1462 days later, on 2027-03-16.
TEST(LectorXlsx, Fechas1904) {
  auto s = prueba::nueva_sesion();
  auto c = cargar(s, "fechas_1904.xlsx");
  EXPECT_EQ(c.filas, (FilasTexto{{"1904-01-02", "00:00:00"}, {"2027-03-16", "12:00:00"}}));
}

TEST(LectorXlsx, NombresPorEspacio) {
  // An extension element named like workbookPr and sheet elements of another namespace
  // change nothing.
  auto s = prueba::nueva_sesion();
  // The year tells which element was obeyed: with the 1900 system, serial 1 would be 1900-01-01.
  auto c = cargar(s, "fechas_1904_ext.xlsx");
  EXPECT_EQ(c.filas, (FilasTexto{{"1904-01-02", "00:00:00"}}));
  auto s1 = prueba::nueva_sesion();
  auto a = cargar(s1, "ajeno.xlsx");
  EXPECT_EQ(a.filas, (FilasTexto{{"1", "0"}}));
  auto s3 = prueba::nueva_sesion();
  auto sin = cargar(s3, "sin_espacio.xlsx");
  EXPECT_EQ(sin.filas, (FilasTexto{{"Nombre", "5"}}));
  auto s2 = prueba::nueva_sesion();
  auto o = cargar(s2, "espacios.ods");
  EXPECT_EQ(o.filas, (FilasTexto{{"a", "42"}}));
}

// A workbook that cannot be read in full is refused with a text that says why, rather than loaded
// with cells missing.
TEST(LectorXlsx, NuncaConValoresPerdidos) {
  struct Caso {
    const char* archivo;
    const char* error;
  } casos[] = {
      {"temprana.xlsx",
       "The workbook is written in an early or unknown variant of the xlsx format, which cannot be read. Open it in a "
       "spreadsheet program and save it again as an Excel workbook (.xlsx)."},
      {"hoja_temprana.xlsx",
       "The workbook cannot be read: xl/worksheets/sheet1.xml is written in an unknown variant of the xlsx format."},
      {"cadena_inexistente.xlsx",
       "The workbook cannot be read: xl/worksheets/sheet1.xml refers to a shared string that does not exist."},
  };
  for (const auto& c : casos) {
    auto s = prueba::nueva_sesion();
    auto r = cargar_hoja(s.conexion(), "t1", fixture(c.archivo), std::nullopt);
    ASSERT_FALSE(r.ok()) << c.archivo;
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(LectorXlsx, NombresDeParteConBarrasInvertidas) {
  // Entry names written "xl\worksheets\sheet1.xml", as some writers do: every part is found, the
  // styles and the shared strings too.
  esperar_en_cada_camino("barras_invertidas.xlsx", std::nullopt, {"Nombre", "Fecha"}, {{"a", "2023-03-15"}});
}

// Taking the missing index for 0 would put the first shared string where the expected rows have
// NULL.
TEST(LectorXlsx, CeldaCompartidaSinIndiceEstaVacia) {
  // <v/> and <v></v> in a shared-string cell: an empty cell, which widens nothing.
  esperar_en_cada_camino("cadena_sin_indice.xlsx", std::nullopt, {"Nombre", "Valor"}, {{"a", N}, {N, "5"}});
}

TEST(LectorXlsx, CadenaEnLineaEsElTextoDeIs) {
  // An inline string that also holds <v>, before or after <is>: the text of <is> is its value;
  // one with <v> alone keeps that.
  esperar_en_cada_camino("en_linea_con_valor.xlsx", std::nullopt, {"Nombre", "Valor"}, {{"1.", "x"}, {"solo", "3"}});
}

TEST(LectorXlsx, HojasDeMacrosYDeDialogo) {
  // An Excel 4 macro sheet (root in the Excel 2006 namespace, cells in the usual one) and a
  // dialog sheet holding cells are read as worksheets.
  auto libro = abrir_libro(fixture("macros.xlsm"), FormatoLibro::xlsx);
  ASSERT_TRUE(libro.ok()) << libro.error();
  // Sheets of the three kinds are listed by name; the names of the last two then select the sheet
  // to load below.
  EXPECT_EQ((*libro)->hojas(), (std::vector<std::string>{"Hoja", "Macro1", "Dialogo1"}));
  for (const char* hoja : {"Macro1", "Dialogo1"})
    esperar_en_cada_camino("macros.xlsm", hoja, {"Nombre", "Valor"}, {{"abc", "7"}});
}

TEST(LectorXlsx, FilasDesordenadas) {
  auto s = prueba::nueva_sesion();
  auto c = cargar(s, "desordenada.xlsx");
  EXPECT_EQ(c.hoja.columnas, (std::vector<std::string>{"Nombre", "Valor"}));
  // Rows are put in sheet order before the headings are chosen, so the header is right even if it
  // is stored late. Two values for one cell, in the second fixture, leave no way to choose and the
  // load fails.
  EXPECT_EQ(c.filas, (FilasTexto{{"a", "2"}, {"c", "3"}, {"e", "5"}}));
  auto s2 = prueba::nueva_sesion();
  auto r = cargar_hoja(s2.conexion(), "t1", fixture("celda_doble.xlsx"), std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The workbook cannot be read: xl/worksheets/sheet1.xml holds two values for the same cell.");
}

TEST(LectorXlsx, EscritoPorOpenpyxl) {
  auto s = prueba::nueva_sesion();
  auto c = cargar(s, "varias.xlsx");
  EXPECT_EQ(c.hoja.hoja, "Cincuenta");
  EXPECT_EQ(c.hoja.columnas, (std::vector<std::string>{"Clave", "Valor", "Cuando"}));
  ASSERT_EQ(c.filas.size(), 49u);
  // One column shows both forms: a moment with its time of day, and a day alone where there is
  // none to show.
  EXPECT_EQ(c.filas[0], (std::vector<O>{"k1", "1.5", "2024-01-02 01:00:00"}));
  EXPECT_EQ(c.filas[2], (std::vector<O>{"k3", "4.5", "2024-01-04"}));

  auto s2 = prueba::nueva_sesion();
  auto m = cargar(s2, "varias.xlsx", "Mezcla");
  EXPECT_EQ(m.hoja.hoja, "Mezcla");
  // Times of day have two hour digits and durations do not: 00:00:30 against 0:01:30.
  EXPECT_EQ(m.filas, (FilasTexto{{"Ana", "2023-03-15", "18:00:00", "36:00:00", N},
                                 {"Luis", "1900-01-01", "00:00:30", "0:01:30", "ok"},
                                 {"Unida", "x", N, N, N}}));
}

// The row taken as header settles both the names and how many rows are left below it. A column
// without a heading is named "Column" and its position, counted from 1.
TEST(LectorXlsx, CasosDeEncabezado) {
  struct Caso {
    const char* hoja;
    std::vector<std::string> columnas;
    size_t filas;
  } casos[] = {
      {"Titulo", {"Name", "Amount", "Date"}, 2},
      {"NumeroEnEncabezado", {"Sales report", "Column 2", "Column 3"}, 3},
      {"Umbral", {"Title", "Column 2", "Column 3", "Column 4", "Column 5", "Column 6"}, 3},
      {"Lejos", {"Title", "Column 2"}, 2},
  };
  for (const auto& caso : casos) {
    auto s = prueba::nueva_sesion();
    auto c = cargar(s, "encabezados.xlsx", caso.hoja);
    EXPECT_EQ(c.hoja.columnas, caso.columnas) << caso.hoja;
    EXPECT_EQ(c.filas.size(), caso.filas) << caso.hoja;
  }
}

TEST(LectorXlsx, CeldaLejanaNoLlenaElRectangulo) {
  auto libro = abrir_xlsx(fixture("lejana.xlsx"));
  ASSERT_TRUE(libro.ok()) << libro.error();
  auto rango = (*libro)->rango(0);
  ASSERT_TRUE(rango.ok()) << rango.error();
  EXPECT_EQ(rango->filas, 1048576u);
  EXPECT_EQ(rango->columnas, 16384u);

  // Wider than a table may be: refused before any table is made.
  auto s = prueba::nueva_sesion();
  auto r = cargar_hoja(s.conexion(), "t1", fixture("lejana.xlsx"), std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "This file has 16,384 columns; Halvenkit Data opens files of up to 16,000 columns.");
  // The query itself must fail. A table made and left empty would answer 0 and pass for a good
  // result.
  EXPECT_FALSE(engine_query_row_i64(s.conexion(), "SELECT count(*) FROM t1").ok());
}

TEST(LibrosHostiles, ErrorClaroSinCaida) {
  struct Caso {
    const char* archivo;
    // A piece of the message, enough to tell which check stopped the file, so that a failure for
    // some other reason does not pass.
    const char* contiene;
  } casos[] = {
      {"doctype.xlsx", "declares a DOCTYPE"},
      {"bomba.xlsx", "zip bombs"},
      {"cifrado.xlsx", "encrypted"},
      {"antiguo.xlsx", "older binary format"},
      {"no_es_zip.xlsx", "not a valid xlsx workbook"},
      {"no_existe.xlsx", "Cannot open the xlsx workbook"},
      {"multiplicada.xlsx", "holds a row with too much text"},
      {"etiqueta_enorme.xlsx", "holds an XML item larger than"},
      {"doctype.ods", "declares a DOCTYPE"},
      {"bomba.ods", "zip bombs"},
      {"repetida.ods", "repeats its cells more than"},
      {"cifrado.ods", "encrypted"},
  };
  for (const auto& c : casos) {
    auto s = prueba::nueva_sesion();
    auto r = cargar_hoja(s.conexion(), "t1", fixture(c.archivo), std::nullopt);
    ASSERT_FALSE(r.ok()) << c.archivo;
    EXPECT_NE(r.error().find(c.contiene), std::string::npos) << c.archivo << ": " << r.error();
  }
}

}  // namespace
}  // namespace hk
