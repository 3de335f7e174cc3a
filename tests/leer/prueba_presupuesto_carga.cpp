#include <gtest/gtest.h>
#include <zip.h>

#include <optional>

#include "apoyo_archivos.h"
#include "apoyo_dbf.h"
#include "apoyo_memoria.h"
#include "apoyo_sesion.h"
#include "leer/abrir_archivo.h"
#include "leer/cargar_hoja.h"
#include "leer/dbase/leer_dbf.h"
#include "leer/libro.h"
#include "leer/presupuesto_carga.h"

namespace hk {
namespace {

TEST(PresupuestoCarga, LimiteYCuenta) {
  EXPECT_EQ(limite_de_carga(uint64_t{0}), uint64_t{256} << 20);
  EXPECT_EQ(limite_de_carga(uint64_t{1000}), (uint64_t{256} << 20) + 64000);
  EXPECT_EQ(limite_de_carga(~uint64_t{0}), ~uint64_t{0});
  PresupuestoCarga p(100);
  std::vector<std::optional<std::string_view>> fila{std::string_view("abcd"), std::nullopt};
  EXPECT_TRUE(p.contar(fila).ok());  // 16 + 4 + 16
  EXPECT_TRUE(p.contar(fila).ok());  // 72
  EXPECT_FALSE(p.contar(fila).ok());
  EXPECT_FALSE(p.gastar(0).ok() && p.gastar(1).ok());
}

// dBASE III memo file: 512-byte blocks, the text ended by 0x1A 0x1A.
std::string dbt_con(const std::string& texto) {
  std::string s = prueba::le32(1);
  s.resize(512, '\0');
  s += texto + "\x1A\x1A";
  s.resize((s.size() + 511) / 512 * 512, '\0');
  return s;
}

// Every record of a table points at one long memo: refused once the allowance is passed, the
// half-made table is gone, the database's memory is handed back, and the next file opens.
TEST(PresupuestoCarga, MemoRepetidoSeRechazaYLaMemoriaVuelve) {
  prueba::CarpetaTemporal dir;
  Sesion s = prueba::nueva_sesion();
  const std::string memo(1 << 18, 'm');
  dir.escribir("t.dbt", dbt_con(memo));
  std::vector<prueba::RegistroDbf> registros(200, prueba::RegistroDbf{{"1"}});
  prueba::OpcionesDbf o;
  o.version = 0x83;
  auto ruta = dir.escribir("t.dbf", prueba::bytes_dbf({{"NOTE", 'M', 10}}, registros, o));
  auto r = leer_dbf(s.conexion(), "t1", ruta, uint64_t{8} << 20);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "This file expands to far more data than its size suggests (the same long text repeated many times), so "
            "Halvenkit Data did not open it.");
  EXPECT_FALSE(prueba::existe_tabla(s, "t1"));
  auto usada = engine_query_row_i64(s.conexion(), "SELECT sum(memory_usage_bytes)::BIGINT FROM duckdb_memory()");
  ASSERT_TRUE(usada.ok()) << usada.error();
  EXPECT_LT(*usada, 16 << 20);
  // Within the allowance of its own sizes the same table loads.
  auto bien = leer_dbf(s.conexion(), "t2", ruta);
  ASSERT_TRUE(bien.ok()) << bien.error();
  auto t = abrir_archivo(s, dir.escribir("dos.csv", "a,b\n1,2\n"), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
}

constexpr uint64_t kMiB = uint64_t{1} << 20;
const std::string kDesmedida =
    "This file expands to far more data than its size suggests (the same long text repeated many times), so "
    "Halvenkit Data did not open it.";

// A small workbook of one sheet whose `filas` rows each hold, in column A, the one shared string
// of `largo` characters; `al_reves` writes the rows from the last to the first.
std::string libro_de_una_cadena(prueba::CarpetaTemporal& dir, const std::string& nombre, int filas, size_t largo,
                                bool al_reves) {
  const std::string espacios =
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string datos;
  for (int k = 1; k <= filas; ++k) {
    const std::string n = std::to_string(al_reves ? filas + 1 - k : k);
    datos += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>0</v></c></row>";
  }
  const std::vector<std::pair<std::string, std::string>> partes = {
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook " + espacios + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           rel +
           "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
           "<Relationship Id=\"rId2\" Type=\"" +
           rel + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml", "<sst " + espacios + "><si><t>" + std::string(largo, 'x') + "</t></si></sst>"},
      {"xl/worksheets/sheet1.xml", "<worksheet " + espacios + "><sheetData>" + datos + "</sheetData></worksheet>"},
  };
  const std::string ruta = dir.ruta(nombre);
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  if (!z) return ruta;
  for (const auto& [parte, bytes] : partes) {
    zip_source_t* src = zip_source_buffer(z, bytes.data(), bytes.size(), 0);
    EXPECT_GE(zip_file_add(z, parte.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  EXPECT_EQ(zip_close(z), 0);
  return ruta;
}

// Under the sanitizers freed memory is held back a while before it is used again (AddressSanitizer
// keeps up to 256 MiB of it in quarantine), so a peak there counts that too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr uint64_t kVecesLimite = 6;
#else
constexpr uint64_t kVecesLimite = 2;
#endif

// A file whose one long text is used again and again is refused at its allowance, before the
// copies of that text take more memory: the peak stays near the allowance (64 MiB here) where
// every copy, or the refused rows put into the table on the way out, would take several
// times as much. Each case runs in a child process, whose peak is its own.
TEST(PresupuestoCarga, ElRechazoLlegaAntesQueLaMemoria) {
  prueba::CarpetaTemporal dir;
  const uint64_t limite = 64 * kMiB;
  dir.escribir("memo.dbt", dbt_con(std::string(4 * kMiB, 'm')));
  prueba::OpcionesDbf o;
  o.version = 0x83;
  const std::string dbf = dir.escribir(
      "memo.dbf", prueba::bytes_dbf({{"NOTE", 'M', 10}}, std::vector<prueba::RegistroDbf>(60, {{"1"}}), o));
  struct Caso {
    const char* nombre;
    std::string ruta;
    CaminoCarga camino;
  };
  const Caso casos[] = {
      {"dBASE, every record the one memo", dbf, CaminoCarga::una_pasada},
      {"xlsx in blocks", libro_de_una_cadena(dir, "bloques.xlsx", 100, 4 * kMiB, false), CaminoCarga::una_pasada},
      {"xlsx rows out of order", libro_de_una_cadena(dir, "al_reves.xlsx", 100, 4 * kMiB, true), CaminoCarga::medida},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string& ruta = c.ruta;
    std::optional<Sesion> s;
    auto pico = prueba::pico_de_memoria([&] { s.emplace(prueba::nueva_sesion()); },
                                        [&]() -> std::string {
                                          if (ruta == dbf) {
                                            auto r = leer_dbf(s->conexion(), "t1", ruta, limite);
                                            return r ? "loaded" : r.error();
                                          }
                                          auto libro = abrir_libro(ruta, FormatoLibro::xlsx);
                                          if (!libro) return libro.error();
                                          auto r = cargar_hoja_de_libro(s->conexion(), "t1", **libro, std::nullopt,
                                                                        limite, c.camino);
                                          return r ? "loaded" : r.error();
                                        });
    ASSERT_TRUE(pico.has_value());
    EXPECT_EQ(pico->texto, kDesmedida);
    EXPECT_LT(pico->bytes, kVecesLimite * limite) << pico->bytes / kMiB << " MiB";
  }
}

}  // namespace
}  // namespace hk
