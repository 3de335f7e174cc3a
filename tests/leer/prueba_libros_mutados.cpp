// Files with bytes changed at random (a fixed seed per case) must give a value or a failure
// text, never a crash; the sanitizer build checks that no read goes astray. One table covers
// every reader: the workbooks, the dBASE tables and the text decoder.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <random>

#include "apoyo_archivos.h"
#include "apoyo_libro.h"
#include "base/guardas.h"
#include "base/unicode.h"
#include "leer/codificacion.h"
#include "leer/dbase/tabla_dbf.h"
#include "leer/libro.h"

namespace hk {
namespace {

using namespace prueba;

// Chooses which of the recorrer_ functions reads the changed file.
enum class Lector { libro, dbase, texto };

struct CasoMutado {
  const char* nombre;
  Lector lector;
  FormatoLibro formato;               // for the workbooks
  std::vector<std::string> archivos;  // fixtures (for the text decoder: its encodings)
  // Starts one generator that serves the whole case, so adding a file or changing a count also
  // changes the bytes drawn for what comes after.
  uint32_t semilla;
  bool por_partes;  // a zip package: one part changed at a time
  // How many changed copies to try, given the part's name, or "" for a file that is not split. A
  // plain function pointer, so the lambdas in the table cannot capture.
  int (*veces)(const std::string& parte);
};

// Names a case in the test's output.
void PrintTo(const CasoMutado& c, std::ostream* os) { *os << c.nombre; }

void recorrer_libro(const std::string& ruta, FormatoLibro formato) {
  auto l = abrir_libro(ruta, formato);
  if (!l.ok()) {
    EXPECT_FALSE(l.error().empty());
    return;
  }
  for (size_t i = 0; i < (*l)->hojas().size(); ++i) {
    auto r = (*l)->rango(i);
    // Damage to one sheet does not excuse the others, so the walk goes on with the next.
    if (!r.ok()) continue;
    uint64_t filas = 0;
    auto rr = (*l)->recorrer(i, [&](const FilaCeldas& f) -> Resultado<bool> {
      EXPECT_EQ(f.size(), r->columnas);
      // Returning false ends the walk. A changed byte can make a small sheet claim a million rows,
      // so reading stops at row 100,000, and the count is compared with the range below only for
      // sheets that stay under that limit.
      return ++filas < 100000;
    });
    if (rr.ok() && r->filas < 100000) {
      EXPECT_EQ(filas, r->filas);
    }
  }
}

void recorrer_dbase(const std::string& ruta) {
  auto t = dbf::TablaDbf::abrir(ruta);
  if (!t.ok()) {
    EXPECT_FALSE(t.error().empty());
    return;
  }
  std::vector<std::optional<std::string_view>> celdas;
  // One turn more than the header's count. With 3 records stated there may be four calls, and the
  // fourth at the latest must answer that nothing is left; if it still yields a record, the loop
  // ends and the failure below is reported.
  for (uint32_t n = 0; n <= t->registros(); ++n) {
    auto hay = t->siguiente(celdas);
    if (!hay.ok()) {
      EXPECT_FALSE(hay.error().empty());
      return;
    }
    if (!*hay) return;
    EXPECT_EQ(celdas.size(), t->campos().size());
  }
  ADD_FAILURE() << "more records than the header states";
}

Codificacion codificacion_de(const std::string& nombre) {
  return nombre == "utf16le"   ? Codificacion::utf16le
         : nombre == "utf16be" ? Codificacion::utf16be
                               : Codificacion::windows1252;
}

// A text with accents, a character outside the basic plane and line ends, in `nombre`.
std::string texto_en(const std::string& nombre) {
  const std::u16string t = u"id,nombre\r\n1,Ñandú 𝄞\r\n2,\"Zoë, €\"\r\n";
  std::string b;
  for (char16_t u : t) {
    if (nombre == "windows1252") {
      // Characters from U+0100 up become '?', so € gives one and 𝄞, which is two UTF-16 units,
      // gives two. Ñ and ë have the same value in Windows-1252 as in Unicode.
      b.push_back(u < 0x100 ? static_cast<char>(u) : '?');
    } else if (nombre == "utf16le") {
      b += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    } else {
      b += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
    }
  }
  return b;
}

void recorrer_texto(const std::string& ruta, Codificacion cod) {
  const std::string bytes = leer_archivo(ruta);
  Decodificador d(cod);
  std::string salida;
  // Seven is odd, so pieces end in the middle of UTF-16 units and the decoder has to carry the
  // loose byte over to the next call. terminar comes last, to settle whatever is still pending.
  for (size_t i = 0; i < bytes.size(); i += 7) d.decodificar(std::string_view(bytes).substr(i, 7), salida);
  d.terminar(salida);
  EXPECT_TRUE(utf8_valido(salida));
}

// Overwrites one to four bytes and never changes the length. Positions may repeat and a drawn
// value may equal the old one, so a copy can come out unchanged. The early return keeps size - 1
// from wrapping round or falling below desde.
void mutar(std::string& b, std::mt19937& azar, size_t desde) {
  if (b.size() <= desde) return;
  std::uniform_int_distribution<size_t> pos(desde, b.size() - 1);
  std::uniform_int_distribution<int> valor(0, 255);
  int n = 1 + static_cast<int>(azar() % 4);
  for (int k = 0; k < n; ++k) b[pos(azar)] = static_cast<char>(valor(azar));
}

// The parts of a package by name, and a package written back from them (stored, not deflated).
std::vector<std::pair<std::string, std::string>> partes_de(const std::string& ruta) {
  // An empty list stands for a package that could not be opened; the test asserts against it,
  // since with no parts it would otherwise pass without trying anything.
  std::vector<std::pair<std::string, std::string>> r;
  int err = 0;
  Zip z(zip_open(ruta.c_str(), ZIP_RDONLY, &err));
  if (!z) return r;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z.get(), 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st);
    std::string datos(st.size, '\0');
    EntradaZip f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0));
    zip_fread(f.get(), datos.data(), datos.size());
    r.emplace_back(st.name, std::move(datos));
  }
  return r;
}

void escribir_paquete(const std::string& ruta, const std::vector<std::pair<std::string, std::string>>& partes) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  for (const auto& [nombre, datos] : partes) {
    // The final 0 leaves the bytes with the caller. libzip reads them when zip_close writes the
    // file, so partes has to live until then.
    zip_source_t* s = zip_source_buffer(z, datos.data(), datos.size(), 0);
    zip_int64_t i = zip_file_add(z, nombre.c_str(), s, ZIP_FL_OVERWRITE);
    ASSERT_GE(i, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

// archivo matters for the text cases, where it is the name of an encoding rather than of a file.
void recorrer(const CasoMutado& c, const std::string& archivo, const std::string& ruta) {
  switch (c.lector) {
    case Lector::libro: recorrer_libro(ruta, c.formato); break;
    case Lector::dbase: recorrer_dbase(ruta); break;
    case Lector::texto: recorrer_texto(ruta, codificacion_de(archivo)); break;
  }
}

class LibrosMutados : public ::testing::TestWithParam<CasoMutado> {};

TEST_P(LibrosMutados, NuncaRompe) {
  const CasoMutado& c = GetParam();
  CarpetaTemporal carpeta;
  std::mt19937 azar(c.semilla);
  for (const auto& archivo : c.archivos) {
    const std::filesystem::path origen = fixture(archivo);
    const std::string ruta =
        carpeta / ("m" + (c.lector == Lector::texto ? std::string(".txt") : origen.extension().string()));
    if (c.lector == Lector::dbase) {
      // The memo file beside the table, unchanged.
      for (const char* memo : {".dbt", ".fpt"}) {
        auto m = std::filesystem::path(origen).replace_extension(memo);
        if (std::filesystem::exists(m))
          std::filesystem::copy_file(m, carpeta / (std::string("m") + memo),
                                     std::filesystem::copy_options::overwrite_existing);
      }
    }
    // Changing bytes of the zip itself would mostly be caught by its checksums. Changing an
    // unpacked part and packing it again gives a sound package with a matching checksum, so the
    // damage reaches the code that parses the part.
    if (c.por_partes) {
      const auto originales = partes_de(origen.string());
      ASSERT_FALSE(originales.empty());
      for (size_t p = 0; p < originales.size(); ++p) {
        for (int i = 0; i < c.veces(originales[p].first); ++i) {
          // A fresh copy each time, so changes do not pile up and one part at most differs from
          // the fixture.
          auto partes = originales;
          mutar(partes[p].second, azar, 0);
          escribir_paquete(ruta, partes);
          recorrer(c, archivo, ruta);
        }
      }
      continue;
    }
    const std::string original = c.lector == Lector::texto ? texto_en(archivo) : leer_archivo(origen.string());
    for (int i = 0; i < c.veces(""); ++i) {
      std::string b = original;
      mutar(b, azar, 0);
      escribir_archivo(ruta, b);
      recorrer(c, archivo, ruta);
    }
  }
}

// Parts that hold cells get more tries than the rest, 150 or 300 against 20. The dBASE and text
// cases name a workbook format just to fill the field; their readers do not look at it.
const CasoMutado kCasos[] = {
    {"Xls",
     Lector::libro,
     FormatoLibro::xls,
     {"libro.xls", "formulas.xls", "mini.xls"},
     12345,
     false,
     [](const std::string&) { return 300; }},
    {"Xlsb", Lector::libro, FormatoLibro::xlsb, {"libro.xlsb"}, 6789, true, [](const std::string&) { return 60; }},
    {"Xlsx",
     Lector::libro,
     FormatoLibro::xlsx,
     {"tipos.xlsx", "varias.xlsx"},
     4242,
     true,
     [](const std::string& p) { return p.find("worksheets/") != std::string::npos ? 150 : 20; }},
    {"Ods",
     Lector::libro,
     FormatoLibro::ods,
     {"tipos.ods"},
     9191,
     true,
     [](const std::string& p) { return p == "content.xml" ? 300 : 20; }},
    {"Dbase",
     Lector::dbase,
     FormatoLibro::xls,
     {"db3_memo.dbf", "fp_memo.dbf", "vfp_tipos.dbf", "cp866.dbf"},
     2718,
     false,
     [](const std::string&) { return 300; }},
    {"Texto",
     Lector::texto,
     FormatoLibro::xls,
     {"utf16le", "utf16be", "windows1252"},
     3141,
     false,
     [](const std::string&) { return 300; }},
};

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Lectores, LibrosMutados, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<CasoMutado>& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace hk
