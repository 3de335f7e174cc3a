// A sheet read in one pass under a guessed range, its rows appended on a thread of their own,
// gives what the plain road (measured first, appended in turn) gives: the same table, the same
// column names and the same failure texts, on random workbooks (fixed seeds), on the committed
// fixtures of every workbook format and on damaged copies of them.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "apoyo_libro.h"
#include "apoyo_libros.h"
#include "apoyo_sesion.h"
#include "base/sql_texto.h"
#include "leer/cargar_hoja.h"
#include "leer/formato_libro.h"
#include "leer/libro.h"
#include "leer/libro/bloques_hoja.h"
#include "leer/presupuesto_carga.h"

namespace hk {
namespace {

using namespace prueba;

// What a load gave: the failure text, or the columns, the sheet and every row.
struct Resultado_ {
  std::string fallo;
  std::vector<std::string> columnas;
  std::string hoja;
  FilasTexto filas;
};

Resultado_ cargar_por(Sesion& s, const std::string& id, const std::string& ruta, CaminoCarga camino,
                      std::optional<std::string> hoja = std::nullopt, std::optional<uint64_t> limite = std::nullopt) {
  Resultado_ r;
  auto formato = formato_por_extension(ruta);
  EXPECT_TRUE(formato.has_value());
  auto libro = abrir_libro(ruta, *formato);
  if (!libro) {
    r.fallo = libro.error();
    return r;
  }
  // The one-pass road is taken as abrir takes it, from the path, unless a limit is asked for.
  auto c = camino == CaminoCarga::una_pasada && !limite
               ? cargar_hoja(s.conexion(), id, ruta, hoja)
               : cargar_hoja_de_libro(s.conexion(), id, **libro, hoja, limite.value_or(limite_de_carga(ruta)), camino);
  if (!c) {
    r.fallo = c.error();
    (void)engine_execute_batch(s.conexion(), "DROP TABLE IF EXISTS " + comillas(id));
    return r;
  }
  r.columnas = c->columnas;
  r.hoja = c->hoja;
  r.filas = leer_tabla(s, id);
  return r;
}

// Both roads on one file, compared.
void comparar_caminos(const std::string& ruta, std::optional<std::string> hoja = std::nullopt,
                      std::optional<uint64_t> limite = std::nullopt) {
  Sesion s = nueva_sesion();
  Resultado_ medida = cargar_por(s, "t1", ruta, CaminoCarga::medida, hoja, limite);
  Resultado_ una = cargar_por(s, "t2", ruta, CaminoCarga::una_pasada, hoja, limite);
  EXPECT_EQ(una.fallo, medida.fallo);
  EXPECT_EQ(una.columnas, medida.columnas);
  EXPECT_EQ(una.hoja, medida.hoja);
  ASSERT_EQ(una.filas.size(), medida.filas.size());
  for (size_t i = 0; i < una.filas.size(); ++i) ASSERT_EQ(una.filas[i], medida.filas[i]) << "row " << i;
  // A load that failed leaves no table behind.
  if (!una.fallo.empty()) {
    auto n = engine_prepare(s.conexion(), "SELECT count(*)::VARCHAR FROM duckdb_tables() WHERE table_name = 't2'");
    ASSERT_TRUE(n.ok());
    auto c = engine_query(*n);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(*engine_rows_next(*c));
    EXPECT_EQ(texto_de_celda(*c, 0), std::optional<std::string>("0"));
  }
}

bool escribir_zip(const std::string& ruta, const std::vector<std::pair<std::string, std::string>>& partes) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [nombre, datos] : partes) {
    zip_source_t* src = zip_source_buffer(z, datos.data(), datos.size(), 0);
    if (zip_file_add(z, nombre.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
      zip_source_free(src);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

constexpr const char* kEspacios =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// A workbook of one sheet from its sheetData content and its shared strings.
// `antes` and `despues` go around the sheetData element; `hoja` replaces the whole sheet part.
bool escribir_xlsx(const std::string& ruta, const std::string& filas, const std::vector<std::string>& cadenas,
                   const std::string& antes = "", const std::string& despues = "",
                   const std::optional<std::string>& hoja_entera = std::nullopt) {
  std::string sst = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst ") + kEspacios + ">";
  for (const auto& c : cadenas) sst += "<si><t xml:space=\"preserve\">" + c + "</t></si>";
  sst += "</sst>";
  const std::string hoja = hoja_entera
                               ? *hoja_entera
                               : std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet ") + kEspacios +
                                     ">" + antes + "<sheetData>" + filas + "</sheetData>" + despues + "</worksheet>";
  const std::string estilos =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet ") + kEspacios +
      "><cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/><xf numFmtId=\"46\"/>"
      "</cellXfs></styleSheet>";
  const std::string libro = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook ") + kEspacios +
                            "><sheets><sheet name=\"Datos\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  const std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
      "Target=\"sharedStrings.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/></Relationships>";
  const std::string raiz =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/></Relationships>";
  const std::string tipos =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>";
  return escribir_zip(ruta, {{"[Content_Types].xml", tipos},
                             {"_rels/.rels", raiz},
                             {"xl/workbook.xml", libro},
                             {"xl/_rels/workbook.xml.rels", rels},
                             {"xl/styles.xml", estilos},
                             {"xl/sharedStrings.xml", sst},
                             {"xl/worksheets/sheet1.xml", hoja}});
}

std::string letras(uint64_t col) {  // from 1
  std::string r;
  while (col > 0) {
    r.insert(r.begin(), static_cast<char>('A' + (col - 1) % 26));
    col = (col - 1) / 26;
  }
  return r;
}

// Texts that sit on the edges: white space of every kind, non-ASCII letters and digits,
// references, signs and separators, the null words, empty.
const std::vector<std::string> kTextos = {"",
                                          " ",
                                          "a",
                                          " lead",
                                          "trail ",
                                          "\xC2\xA0nbsp",
                                          "\xE3\x80\x80ideo",
                                          "tab\there",
                                          "line\nend",
                                          "Stra\xC3\x9F"
                                          "e",
                                          "\xC4\xB0stanbul",
                                          "\xCF\x82\xCE\xA3",
                                          "\xC7\x85",
                                          "\xD9\xA1\xD9\xA2\xD9\xA3",
                                          "\xEF\xBC\x91\xEF\xBC\x92",
                                          "&amp;&lt;&gt;",
                                          "&#233;t&#xE9;",
                                          "NULL",
                                          "null",
                                          "NA",
                                          "N/A",
                                          "-",
                                          "+1",
                                          "1,234.5",
                                          "1.234,5",
                                          "0042",
                                          "2024-02-29",
                                          "31/12/1999",
                                          "12:30",
                                          "TRUE",
                                          "#N/A"};

const std::vector<std::string> kNumeros = {
    "0", "1",     "-1",      "42",   "3.14159", "-0.5",    "1e21", "1E-7", "123456789012345678", "0.1", " 7 ", "abc",
    "",  "45000", "45000.5", "0.25", "-3",      "1.5e300", "60",   "61"};

// A random sheet: its sheetData, its shared strings. Seldom it strays from what its first rows
// suggest (a far cell, a cell to the left, rows out of order) or holds a fault.
std::pair<std::string, std::vector<std::string>> hoja_al_azar(std::mt19937& g, bool grande) {
  auto azar = [&](uint32_t n) { return static_cast<uint32_t>(g() % n); };
  std::vector<std::string> cadenas = kTextos;
  const uint32_t filas = grande ? 4090 + azar(40) : 1 + azar(40);
  const uint32_t columnas = 1 + azar(8);
  const uint32_t fila0 = 1 + azar(4), col0 = 1 + azar(3);
  const uint32_t raro = azar(12);  // 0: a far cell late, 1: a cell left of the rest late, 2: rows out of
                                   // order, 3: a shared string that does not exist, 4: rows without numbers
  const uint32_t fila_rara = filas > 2 ? 1 + azar(filas - 1) : 0;
  std::string x;
  for (uint32_t i = 0; i < filas; ++i) {
    uint32_t f = fila0 + i;
    if (raro == 2 && i == fila_rara) f = fila0;  // a row number seen before
    if (azar(10) == 0) continue;                 // a row left out
    const bool sin_numero = raro == 4 && azar(3) == 0;
    x += sin_numero ? "<row>" : "<row r=\"" + std::to_string(f) + "\">";
    if (azar(15) == 0) {  // a row written with no value
      x += "<c r=\"" + letras(col0) + std::to_string(f) + "\" s=\"1\"/></row>";
      continue;
    }
    for (uint32_t k = 0; k < columnas; ++k) {
      const uint32_t col = col0 + k;
      if (azar(5) == 0) continue;
      std::string r = azar(8) == 0 ? "" : " r=\"" + letras(col) + std::to_string(f) + "\"";
      switch (azar(11)) {
        case 0:
        case 1: x += "<c" + r + "><v>" + kNumeros[azar(static_cast<uint32_t>(kNumeros.size()))] + "</v></c>"; break;
        case 2:
        case 3: {
          uint32_t i_cad = azar(static_cast<uint32_t>(cadenas.size()));
          if (raro == 3 && i == fila_rara && k == 0) i_cad = 100000;
          x += "<c" + r + " t=\"s\"><v>" + std::to_string(i_cad) + "</v></c>";
          break;
        }
        case 4:
          x += "<c" + r + " t=\"inlineStr\"><is><t>" + kTextos[azar(static_cast<uint32_t>(kTextos.size()))] +
               "</t><r><t>" + kTextos[azar(static_cast<uint32_t>(kTextos.size()))] + "</t></r></is></c>";
          break;
        case 5: x += "<c" + r + " t=\"b\"><v>" + (azar(2) ? "1" : "0") + "</v></c>"; break;
        case 6: x += "<c" + r + " t=\"e\"><v>" + (azar(2) ? "#DIV/0!" : "#ODD") + "</v></c>"; break;
        case 7:
          x += "<c" + r + " s=\"" + std::to_string(1 + azar(3)) + "\"><v>" +
               kNumeros[azar(static_cast<uint32_t>(kNumeros.size()))] + "</v></c>";
          break;
        case 8: x += "<c" + r + " t=\"d\"><v>2024-0" + std::to_string(1 + azar(9)) + "-15T10:00:00</v></c>"; break;
        case 9:
          x += "<c" + r + " t=\"str\"><f>A1</f><v>" + kTextos[azar(static_cast<uint32_t>(kTextos.size()))] + "</v></c>";
          break;
        default: x += "<c" + r + "><v></v></c>"; break;
      }
    }
    if (i == fila_rara && raro == 0)
      x += "<c r=\"" + letras(col0 + columnas + 3) + std::to_string(f) + "\"><v>9</v></c>";
    x += "</row>";
    if (i == fila_rara && raro == 1 && col0 > 1)
      x += "<row r=\"" + std::to_string(f + 1) + "\"><c r=\"A" + std::to_string(f + 1) + "\"><v>1</v></c></row>", ++i;
  }
  return {x, cadenas};
}

// Whether the reader's one-pass walk of the first sheet held to its guess.
bool leida_en_una_pasada(const std::string& ruta) {
  auto libro = abrir_libro(ruta, FormatoLibro::xlsx);
  if (!libro) return false;
  auto prevista = (*libro)->rango_previsto(0);
  if (!prevista) return false;
  return (*libro)->recorrer_previsto(
      0, [&](const FilaCeldas& f) -> Resultado<bool> { return f.size() == prevista->columnas; },
      [](uint64_t) -> Resultado<bool> { return true; });
}

// The size of the blocks sheets are cut into while it lives (0: no blocks).
struct BloquesDe {
  explicit BloquesDe(size_t bytes) { fijar_bloque_hoja(bytes); }
  ~BloquesDe() { fijar_bloque_hoja(kBloqueHojaPorDefecto); }
};

// The smallest blocks: one row per block; under the sanitizers, where every block costs far
// more, blocks of a few rows, which still cut rows anywhere and hand many blocks between threads.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kBloqueMenor = 4096;
constexpr size_t kBloqueMedio = 16384;
#else
constexpr size_t kBloqueMenor = 1;
constexpr size_t kBloqueMedio = 700;
#endif

// Block sizes from one row per block to whole small sheets in one block, and no blocks.
const std::vector<size_t> kBloques = {kBloqueMenor, kBloqueHojaPorDefecto, 0};

TEST(CargaUnaPasada, LibrosAlAzarDanLoMismo) {
  CarpetaTemporal dir;
  for (size_t bloque : kBloques) {
    BloquesDe b(bloque);
    int una_pasada = 0, medidas = 0;
    const size_t en_bloques = hojas_leidas_en_bloques();
    for (uint32_t semilla = 1; semilla <= 60; ++semilla) {
      SCOPED_TRACE("block " + std::to_string(bloque) + " seed " + std::to_string(semilla));
      std::mt19937 g(semilla);
      auto [filas, cadenas] = hoja_al_azar(g, semilla % 12 == 0);
      const std::string ruta = (dir.ruta() / ("azar" + std::to_string(semilla) + ".xlsx")).string();
      ASSERT_TRUE(escribir_xlsx(ruta, filas, cadenas));
      comparar_caminos(ruta);
      ++(leida_en_una_pasada(ruta) ? una_pasada : medidas);
    }
    // Both roads are taken: most sheets hold to their guess, the odd ones do not; with blocks,
    // the sheets that hold are read in blocks.
    EXPECT_GT(una_pasada, 30);
    EXPECT_GT(medidas, 3);
    if (bloque == 0) {
      EXPECT_EQ(hojas_leidas_en_bloques(), en_bloques);
    } else {
      EXPECT_GE(hojas_leidas_en_bloques() - en_bloques, static_cast<size_t>(una_pasada));
    }
  }
}

TEST(CargaUnaPasada, HojasCortadasEnBloquesDanLoMismo) {
  // Sheets cut at row ends: rows straddling every cut, very long rows, what may sit between rows
  // and what makes a cut unsafe (then the sheet is read whole, on one thread).
  CarpetaTemporal dir;
  std::string base;
  for (int f = 1; f <= 5000; ++f)
    base += "<row r=\"" + std::to_string(f) + "\" spans=\"1:3\"><c r=\"A" + std::to_string(f) + "\"><v>" +
            std::to_string(f) + "</v></c><c r=\"C" + std::to_string(f) + "\" t=\"s\"><v>" + std::to_string(f % 3) +
            "</v></c></row>\n";
  auto fila = [](int f, const std::string& c) {
    return "<row r=\"" + std::to_string(f) + "\"><c r=\"B" + std::to_string(f) + "\"" + c + "</c></row>";
  };
  const std::vector<std::string> cadenas = {"x", "y", "z"};
  std::string largo;  // a long text that does not compress much
  std::mt19937 g(5);
  for (int i = 0; i < 300000; ++i) largo += static_cast<char>('a' + g() % 26);
  // The rows before and after row 2500 (whose place is taken by the row of a case).
  const std::string mitad = base.substr(0, base.find("<row r=\"2500\""));
  const std::string resto = base.substr(base.find("<row r=\"2501\""));
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  struct Caso {
    std::string filas, antes, despues;
    std::optional<std::string> hoja;
    int en_bloques;  // 1: read in blocks, 0: not, -1: either
  };
  const std::vector<Caso> casos = {
      {base, "", "", {}, 1},
      {base + fila(5001, " t=\"inlineStr\"><is><t>" + largo + "</t></is>") + fila(5002, "><v>2</v>"), "", "", {}, 1},
      {mitad + fila(2500, " t=\"inlineStr\"><is><t>" + largo + "</t></is>") + resto, "", "", {}, -1},
      {mitad + fila(2500, " t=\"inlineStr\"><is><t>" + largo.substr(0, 20000) + "</t></is>") + resto, "", "", {}, 1},
      {mitad + "<!-- </row> -->" + resto, "", "", {}, 0},
      {base.substr(0, base.find("<row r=\"300\"")) + "<?pi </row>?>" + base.substr(base.find("<row r=\"300\"")),
       "",
       "",
       {},
       0},
      {mitad + fila(2500, " t=\"inlineStr\"><is><t><![CDATA[a</row>b]]></t></is>") + resto, "", "", {}, 0},
      {base + "<row><c r=\"A5001\"><v>9</v></c></row><row><c><v>8</v></c></row>", "", "", {}, 0},
      {base + "<row r=\"5001\" xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><c "
              "r=\"A5001\"><v>1</v></c></row>"
              "<row r=\"5002\" xmlns=\"urn:other\"><c r=\"A5002\"><v>2</v></c></row>",
       "",
       "",
       {},
       1},
      {base,
       "<dimension ref=\"A1:C5000\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><cols><col min=\"1\" "
       "max=\"3\"/></cols>",
       "<!-- tail --><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells><?pi x?>",
       {},
       1},
      {base, "", "<!-- </row> --><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>", {}, -1},
      {base, "", "<row r=\"6000\"><c r=\"A6000\"><v>6</v></c></row>", {}, -1},
      {base, "<!-- head -->", "", {}, 0},
      {base, "", "",
       decl + "<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData>" +
           base + "</x:sheetData></x:worksheet>",
       0},
      {base, "", "",
       "\xEF\xBB\xBF" + decl + "<worksheet " + kEspacios + "><sheetData>" + base + "</sheetData></worksheet>", -1},
      {base + fila(4000, "><v>1</v>"), "", "", {}, 0},
      {base + fila(5001, "><v>1</v>") + "<bad>" + fila(5002, "><v>1</v>"), "", "", {}, 0},
      {base + fila(5001, "><v>1</v>") + "</sheetData><sheetData>" + fila(5002, "><v>1</v>"), "", "", {}, -1},
      {base + fila(5001, "><v>1</v>") + "<row r=\"5002\"/><row r=\"5003\"></row>" + fila(9000, "><v>&amp;&#233;</v>"),
       "",
       "",
       {},
       1},
      {base + fila(5001, " t=\"s\"><v>99</v>"), "", "", {}, 0},
      {base + fila(5001, " t=\"s\"><v/>") + "<row r=\"5002\"><c r=\"E5002\" t=\"s\"><v></v></c></row>" +
           fila(5003, " t=\"inlineStr\"><v>1.0</v><is><t>1.</t></is>") +
           fila(5004, " t=\"inlineStr\"><is><t>x</t></is><v>9</v>"),
       "",
       "",
       {},
       1},
      {base, "", "",
       decl + "<xm:macrosheet " + kEspacios +
           " xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><sheetData>" + base +
           "</sheetData></xm:macrosheet>",
       1},
      {base + "<row r=\"5001\"><c r=\"Z5001\"><v>1</v></c></row>", "", "", {}, 0},
      {"<row r=\"2\"><c r=\"B2\"><v>1</v></c></row>", "", "", {}, 1},
  };
  for (size_t bloque : {kBloqueMenor, kBloqueMedio, size_t{65536}}) {
    BloquesDe b(bloque);
    for (size_t i = 0; i < casos.size(); ++i) {
      SCOPED_TRACE("block " + std::to_string(bloque) + " case " + std::to_string(i));
      const Caso& c = casos[i];
      const std::string ruta = (dir.ruta() / ("cortada" + std::to_string(i) + ".xlsx")).string();
      ASSERT_TRUE(escribir_xlsx(ruta, c.filas, cadenas, c.antes, c.despues, c.hoja));
      const size_t antes = hojas_leidas_en_bloques();
      comparar_caminos(ruta);
      if (c.en_bloques >= 0) {
        EXPECT_EQ(hojas_leidas_en_bloques() - antes, bloque == 0 ? 0u : static_cast<size_t>(c.en_bloques));
      }
    }
  }
}

TEST(CargaUnaPasada, HojasQueSeApartanDeSusPrimerasFilas) {
  // Past the rows the guess is made from: a far cell, a cell to the left, a row above, a row
  // beyond the last row of a sheet, a row of too much text.
  CarpetaTemporal dir;
  std::string base;
  for (int f = 1; f <= 4200; ++f)
    base += "<row r=\"" + std::to_string(f) + "\"><c r=\"B" + std::to_string(f) + "\"><v>" + std::to_string(f) +
            "</v></c><c r=\"C" + std::to_string(f) + "\" t=\"s\"><v>" + std::to_string(f % 3) + "</v></c></row>";
  const std::vector<std::string> cadenas = {"x", "y", "z"};
  const std::vector<std::string> finales = {
      "",
      "<row r=\"4300\"><c r=\"H4300\"><v>1</v></c></row>",
      "<row r=\"4300\"><c r=\"A4300\"><v>1</v></c></row>",
      "<row r=\"10\"><c r=\"B10\"><v>1</v></c></row>",
      "<row r=\"4300\"><c r=\"B4300\" t=\"s\"><v>7</v></c></row>",
      "<row r=\"1048577\"><c r=\"B1048577\"><v>1</v></c></row>",
      "<row r=\"4300\"><c r=\"B4300\" s=\"9\"/></row><row r=\"5000\"/>",
      "<row r=\"4300\"><c r=\"B4300\" t=\"b\"><v>1</v></c><bad></row>",
  };
  for (size_t i = 0; i < finales.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const std::string ruta = (dir.ruta() / ("aparte" + std::to_string(i) + ".xlsx")).string();
    ASSERT_TRUE(escribir_xlsx(ruta, base + finales[i], cadenas));
    comparar_caminos(ruta);
    // Only the plain sheet and the one whose late cell holds no value are read in one pass.
    EXPECT_EQ(leida_en_una_pasada(ruta), i == 0 || i == 6);
  }
}

// An ods workbook of these tables (name, table:table content).
bool escribir_ods(const std::string& ruta, const std::vector<std::pair<std::string, std::string>>& tablas) {
  std::string c =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>";
  for (const auto& [nombre, filas] : tablas)
    c += "<table:table table:name=\"" + nombre + "\">" + filas + "</table:table>";
  c += "</office:spreadsheet></office:body></office:document-content>";
  return escribir_zip(ruta, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", c}});
}

// A random table: cells of every kind, repeats of rows and cells, covered cells, notes, blank
// rows; seldom a late row wider or further left than the first ones.
std::string tabla_ods_al_azar(std::mt19937& g, uint32_t filas) {
  auto azar = [&](uint32_t n) { return static_cast<uint32_t>(g() % n); };
  auto texto = [&] { return kTextos[azar(static_cast<uint32_t>(kTextos.size()))]; };
  // In a large table the odd row comes after the first rows, where the guess is made.
  const bool grande = filas > 4096;
  const uint32_t columnas = 1 + azar(6), saltadas = 1 + azar(2), raro = azar(grande ? 3 : 8);
  const uint32_t fila_rara = grande ? 4097 + azar(filas - 4097) : filas > 2 ? 1 + azar(filas - 1) : 0;
  std::string x;
  for (uint32_t i = 0; i < filas; ++i) {
    const uint32_t rep = azar(12) == 0 ? 2 + azar(3) : 1;
    x += rep > 1 ? "<table:table-row table:number-rows-repeated=\"" + std::to_string(rep) + "\">" : "<table:table-row>";
    if (azar(12) == 0) {
      x += "<table:table-cell table:number-columns-repeated=\"3\"/></table:table-row>";
      continue;
    }
    uint32_t vacias = saltadas;
    if (i == fila_rara && raro == 0 && vacias > 0) --vacias;  // a value left of the rest
    if (vacias > 0) x += "<table:table-cell table:number-columns-repeated=\"" + std::to_string(vacias) + "\"/>";
    const uint32_t n = columnas + (i == fila_rara && raro == 1 ? 2 : 0);  // a wider row
    for (uint32_t k = 0; k < n; ++k) {
      switch (azar(10)) {
        case 0: x += "<table:table-cell/>"; break;
        case 1:
        case 2:
          x += "<table:table-cell office:value-type=\"float\" office:value=\"" +
               kNumeros[azar(static_cast<uint32_t>(kNumeros.size()))] + "\"><text:p>n</text:p></table:table-cell>";
          break;
        case 3:
        case 4:
          x += "<table:table-cell office:value-type=\"string\"><text:p>" + texto() + "</text:p><text:p>" + texto() +
               "<text:s text:c=\"2\"/>x<text:tab/></text:p></table:table-cell>";
          break;
        case 5:
          x += "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-02-" +
               std::to_string(10 + azar(19)) + (azar(2) ? "T10:30:00" : "") +
               "\"><text:p>d</text:p></table:table-cell>";
          break;
        case 6:
          x += std::string("<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"") +
               (azar(2) ? "true" : "false") + "\"><text:p>b</text:p></table:table-cell>";
          break;
        case 7: x += "<table:covered-table-cell/>"; break;
        case 8:
          x += "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"percentage\" "
               "office:value=\"0.5\"><text:p>50%</text:p></table:table-cell>";
          break;
        default: x += "<table:table-cell><text:p>" + texto() + "</text:p></table:table-cell>";
      }
    }
    x += "</table:table-row>";
  }
  return x;
}

// Whether opening the ods workbook read its first sheet in the same pass, as guessed.
bool ods_leida_en_una_pasada(const std::string& ruta) {
  auto prevision = prever_hoja_ods(ruta, std::nullopt);
  if (!prevision) return false;
  bool leida = false;
  auto libro = abrir_ods_leyendo(
      ruta, *prevision,
      [&](const FilaCeldas& f) -> Resultado<bool> { return f.size() == prevision->col1 - prevision->col0 + 1; },
      [](uint64_t) -> Resultado<bool> { return true; }, leida);
  return libro.ok() && leida;
}

TEST(CargaUnaPasada, OdsAlAzarDanLoMismo) {
  int una_pasada = 0, medidas = 0;
  CarpetaTemporal dir;
  for (uint32_t semilla = 1; semilla <= 40; ++semilla) {
    SCOPED_TRACE("seed " + std::to_string(semilla));
    std::mt19937 g(semilla);
    std::vector<std::pair<std::string, std::string>> tablas;
    const uint32_t n_tablas = g() % 4 == 0 ? 2 : 1;
    for (uint32_t t = 0; t < n_tablas; ++t)
      tablas.push_back({"Hoja" + std::to_string(t),
                        tabla_ods_al_azar(g, semilla % 5 == 0 ? 4200u : static_cast<uint32_t>(1 + g() % 40))});
    const std::string ruta = (dir.ruta() / ("azar" + std::to_string(semilla) + ".ods")).string();
    ASSERT_TRUE(escribir_ods(ruta, tablas));
    comparar_caminos(ruta);
    comparar_caminos(ruta, tablas.back().first);
    comparar_caminos(ruta, std::string("Missing"));
    ++(ods_leida_en_una_pasada(ruta) ? una_pasada : medidas);
  }
  EXPECT_GT(una_pasada, 20);
  EXPECT_GT(medidas, 1);
}

TEST(CargaUnaPasada, OdsQueSeApartanDeSusPrimerasFilas) {
  CarpetaTemporal dir;
  std::string base;
  for (int f = 1; f <= 4200; ++f)
    base += "<table:table-row><table:table-cell/><table:table-cell office:value-type=\"float\" office:value=\"" +
            std::to_string(f) + "\"><text:p>x</text:p></table:table-cell></table:table-row>";
  const std::vector<std::string> finales = {
      "",
      "<table:table-row><table:table-cell table:number-columns-repeated=\"5\"/><table:table-cell "
      "office:value-type=\"float\" office:value=\"1\"/></table:table-row>",
      "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"/></table:table-row>",
      "<table:table-row table:number-rows-repeated=\"100000000\"><table:table-cell table:number-columns-repeated=\"2\" "
      "office:value-type=\"float\" office:value=\"1\"/></table:table-row>",
      "<table:table-row><table:table-cell/><table:table-cell office:value-type=\"float\" "
      "office:value=\"1\"/><bad></table:table-row>",
  };
  for (size_t i = 0; i < finales.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const std::string ruta = (dir.ruta() / ("aparte" + std::to_string(i) + ".ods")).string();
    ASSERT_TRUE(escribir_ods(ruta, {{"Uno", base + finales[i]}}));
    comparar_caminos(ruta);
    EXPECT_EQ(ods_leida_en_una_pasada(ruta), i == 0);
  }
  // A second, larger table is the one loaded: the guess of the first one does not hold.
  const std::string ruta = (dir.ruta() / "segunda.ods").string();
  ASSERT_TRUE(escribir_ods(ruta, {{"Uno",
                                   "<table:table-row><table:table-cell office:value-type=\"float\" "
                                   "office:value=\"1\"/></table:table-row>"},
                                  {"Dos", base}}));
  comparar_caminos(ruta);
}

// A workbook of `n` rows that each hold the one shared string, of `largo` characters.
std::string libro_de_una_cadena(const CarpetaTemporal& dir, int n, size_t largo) {
  std::string filas;
  for (int f = 1; f <= n; ++f)
    filas += "<row r=\"" + std::to_string(f) + "\"><c r=\"A" + std::to_string(f) + "\" t=\"s\"><v>0</v></c></row>";
  const std::string ruta = (dir.ruta() / "caro.xlsx").string();
  EXPECT_TRUE(escribir_xlsx(ruta, filas, {std::string(largo, 'x')}));
  return ruta;
}

TEST(CargaUnaPasada, ElPresupuestoRechazaLoMismo) {
  CarpetaTemporal dir;
  const std::string ruta = libro_de_una_cadena(dir, 5000, 1000);
  for (uint64_t limite : {uint64_t{1000}, uint64_t{200'000}, uint64_t{4'000'000}, uint64_t{6'000'000}}) {
    SCOPED_TRACE("limit " + std::to_string(limite));
    comparar_caminos(ruta, std::nullopt, limite);
  }
}

TEST(CargaUnaPasada, UnaCargaQueFallaAMedioCaminoNoDejaFilasNiTransaccion) {
  // Rows are appended as one transaction: a load refused after thousands of rows went in
  // leaves none of them, and the connection takes the next statement as usual.
  CarpetaTemporal dir;
  const std::string ruta = libro_de_una_cadena(dir, 60000, 100);
  for (CaminoCarga camino : {CaminoCarga::medida, CaminoCarga::una_pasada}) {
    Sesion s = nueva_sesion();
    auto libro = abrir_libro(ruta, FormatoLibro::xlsx);
    ASSERT_TRUE(libro.ok()) << libro.error();
    auto r = cargar_hoja_de_libro(s.conexion(), "t1", **libro, std::nullopt, 4'000'000, camino);
    ASSERT_FALSE(r.ok());
    auto quedan = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM duckdb_tables() WHERE table_name = 't1'");
    ASSERT_TRUE(quedan.ok()) << quedan.error();
    if (*quedan == 1) {
      EXPECT_EQ(*engine_query_row_i64(s.conexion(), "SELECT count(*) FROM t1"), 0);
    }
    auto t = engine_begin(s.conexion());
    EXPECT_TRUE(t.ok()) << t.error();
  }
}

TEST(CargaUnaPasada, NoBorraUnaTablaQueYaExistia) {
  // The one-pass road cannot create a table that exists; it must leave that table alone.
  Sesion s = nueva_sesion();
  ejecutar(s, "CREATE TABLE t1 (a VARCHAR); INSERT INTO t1 VALUES ('kept')");
  auto libro = abrir_libro(fixture("tipos.xlsx"), FormatoLibro::xlsx);
  ASSERT_TRUE(libro.ok()) << libro.error();
  auto r = cargar_hoja_de_libro(s.conexion(), "t1", **libro, std::nullopt);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(leer_tabla(s, "t1"), (FilasTexto{{std::string("kept")}}));
}

TEST(CargaUnaPasada, FixturesDanLoMismo) {
  for (size_t bloque : {std::max<size_t>(kBloqueMenor, 100), kBloqueHojaPorDefecto})
    for (const auto& e : std::filesystem::directory_iterator(fixture(""))) {
      BloquesDe b(bloque);
      const std::string ruta = e.path().string();
      auto formato = formato_por_extension(ruta);
      if (!formato || !e.is_regular_file()) continue;
      SCOPED_TRACE(e.path().filename().string());
      comparar_caminos(ruta);
      auto libro = abrir_libro(ruta, *formato);
      if (!libro) continue;
      for (const auto& nombre : (*libro)->hojas()) comparar_caminos(ruta, nombre);
    }
}

TEST(CargaUnaPasada, CopiasDanadasDanLoMismo) {
  // Bytes of the sheet parts changed at random: both roads fail alike or load alike.
  CarpetaTemporal dir;
  uint32_t semilla = 7;
  for (const char* nombre :
       {"tipos.xlsx", "encabezados.xlsx", "temprana.xlsx", "lejana.xlsx", "tipos.ods", "repetida.ods"}) {
    const std::string original = leer_archivo(fixture(nombre));
    for (int k = 0; k < 12; ++k, ++semilla) {
      SCOPED_TRACE(std::string(nombre) + " seed " + std::to_string(semilla));
      std::mt19937 g(semilla);
      std::string bytes = original;
      const int cambios = 1 + static_cast<int>(g() % 4);
      for (int c = 0; c < cambios; ++c) bytes[g() % bytes.size()] = static_cast<char>(g() % 256);
      const std::string ruta =
          (dir.ruta() / ("danado" + std::to_string(semilla) + std::filesystem::path(nombre).extension().string()))
              .string();
      escribir_archivo(ruta, bytes);
      comparar_caminos(ruta);
    }
  }
}

}  // namespace
}  // namespace hk

namespace hk {
namespace {

TEST(CargaUnaPasada, UnaVisitaQueParaNoCuentaComoLeida) {
  // A walk stopped by its receiver cannot vouch for the rest of the sheet.
  auto para = [](const FilaCeldas&) -> Resultado<bool> { return false; };
  auto blancas = [](uint64_t) -> Resultado<bool> { return true; };
  auto libro = abrir_libro(fixture("tipos.xlsx"), FormatoLibro::xlsx);
  ASSERT_TRUE(libro.ok()) << libro.error();
  ASSERT_TRUE((*libro)->rango_previsto(0).has_value());
  EXPECT_FALSE((*libro)->recorrer_previsto(0, para, blancas));
  auto prevision = prever_hoja_ods(fixture("tipos.ods"), std::nullopt);
  ASSERT_TRUE(prevision.has_value());
  bool leida = true;
  auto ods = abrir_ods_leyendo(fixture("tipos.ods"), *prevision, para, blancas, leida);
  ASSERT_TRUE(ods.ok()) << ods.error();
  EXPECT_FALSE(leida);
}

}  // namespace
}  // namespace hk
