/*
 * Builds dBASE tables in memory from lists of fields and records, loads them and compares what the
 * SQL table then holds. The path is bytes_dbf for the bytes, cargar_bytes to load them as t1, then
 * filas_de to read the rows back as optional texts, with nullopt for NULL. A successful load
 * returns the column names; a failed one returns a text and must leave no table behind. The last
 * test reads fixture files with leer_dbf directly, memo texts included.
 */
#include <gtest/gtest.h>

#include "apoyo_archivos.h"
#include "apoyo_dbf.h"
#include "apoyo_sesion.h"
#include "base/motor_sql.h"
#include "leer/dbase/leer_dbf.h"

namespace hk {
namespace {

using prueba::bytes_dbf;
using prueba::cargar_bytes;
using prueba::CarpetaTemporal;
using prueba::existe_tabla;
using prueba::Filas;
using prueba::filas_de;
using prueba::nueva_sesion;
using prueba::OpcionesDbf;
using prueba::RegistroDbf;
using C = prueba::CampoDbf;
using std::nullopt;
using O = std::optional<std::string>;

using prueba::fixture;

TEST(LeerDbf, TiposDeTextoYBlancos) {
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  const std::vector<C> campos = {{"NAME", 'C', 10}, {"QTY", 'N', 8, 2}, {"RATE", 'F', 10, 3},
                                 {"DAY", 'D', 8},   {"OK", 'L', 1},     {"ID", 'N', 20}};
  // A true after the values marks a record as deleted, which is why "gone" has no row in the
  // expected result.
  const std::vector<RegistroDbf> registros = {
      {{"  Smith   ", "3.50", "1.1", "20240105", "T", "123456789012345678"}},
      {{"", "", "", "", "?", "-0"}},
      {{"gone", "1", "1", "20000101", "T", "1"}, true},
      {{"\xA0 Zo\xEB \xA0", "42", "-7.000", "        ", "F", "+100"}},
      {{"n", "1.1", "1.1", "20240229", "t", "-000000000000000001"}},
  };
  auto r = cargar_bytes(s, carpeta, bytes_dbf(campos, registros));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (std::vector<std::string>{"NAME", "QTY", "RATE", "DAY", "OK", "ID"}));
  // Numbers lose padding, plus signs and idle zeros: "3.50" gives 3.5, "-7.000" gives -7 and "-0"
  // gives 0. The 18-digit ID must keep its last digit, which a double could not hold. Blank fields
  // and the logical "?" become NULL.
  const Filas esperado = {
      {"Smith", "3.5", "1.1", "2024-01-05", "TRUE", "123456789012345678"},
      {nullopt, nullopt, nullopt, nullopt, nullopt, "0"},
      // Leading no-break space stays; trailing white space goes.
      {"\u00A0 Zoë", "42", "-7", nullopt, "FALSE", "100"},
      {"n", "1.1", "1.1", "2024-02-29", "TRUE", "-1"},
  };
  EXPECT_EQ(filas_de(s, "t1"), esperado);
}

// Plain blanks give NULL, as the test above shows, but a no-break space is content: trimming it
// leaves an empty text, and the field still counts as filled.
TEST(LeerDbf, SoloEspaciosUnicodeDaTextoVacioNoNulo) {
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  auto r = cargar_bytes(s, carpeta, bytes_dbf({{"A", 'C', 4}}, {{{"\xA0\xA0"}}, {{"ab\0z"}}}));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(filas_de(s, "t1"), (Filas{{""}, {"ab"}}));
}

TEST(LeerDbf, DiezRegistrosDosBorradosDanOcho) {
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  std::vector<RegistroDbf> registros;
  // Record 10 is deleted as well as 3, so the end of the table is tested too: the last row must be
  // 9, and 10 - 2 = 8 rows remain.
  for (int i = 1; i <= 10; ++i) registros.push_back({{std::to_string(i)}, i == 3 || i == 10});
  auto r = cargar_bytes(s, carpeta, bytes_dbf({{"N", 'N', 3}}, registros));
  ASSERT_TRUE(r.ok()) << r.error();
  auto n = contar_filas(s, "t1");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 8u);
  EXPECT_EQ(filas_de(s, "t1").back(), (std::vector<O>{"9"}));
}

TEST(LeerDbf, TiposBinarios) {
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  const std::vector<C> campos = {{"I", 'I', 4}, {"Y", 'Y', 8}, {"B", 'B', 8}, {"T", 'T', 8}};
  auto doble = [](double d) { return prueba::le64(std::bit_cast<uint64_t>(d)); };
  // Type Y is a whole number of ten-thousandths: 123400 is 12.34 and -1 is -0.0001. Type T is a
  // Julian day number followed by the milliseconds since midnight: 2460315 is 2024-01-05, and
  // 49530000 ms is 49530 s, or 13:45:30. Eight zero bytes there mean no moment, so NULL.
  const std::vector<RegistroDbf> registros = {
      {{prueba::le32(static_cast<uint32_t>(-7)), prueba::le64(123400), doble(0.1),
        prueba::le32(2460315) + prueba::le32(49530000)}},
      {{prueba::le32(0x7FFFFFFF), prueba::le64(static_cast<uint64_t>(-1)), doble(1.5e20), std::string(8, '\0')}},
  };
  OpcionesDbf o;
  o.version = 0x30;
  auto r = cargar_bytes(s, carpeta, bytes_dbf(campos, registros, o));
  ASSERT_TRUE(r.ok()) << r.error();
  const Filas esperado = {
      {"-7", "12.34", "0.1", "2024-01-05 13:45:30"},
      {"2147483647", "-0.0001", "150000000000000000000", nullopt},
  };
  EXPECT_EQ(filas_de(s, "t1"), esperado);
}

TEST(LeerDbf, NombresUnicosYCamposDelMismoNombre) {
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  const std::vector<C> campos = {{"NAME", 'C', 3}, {"name", 'C', 3}, {"", 'C', 3}, {"NAME", 'C', 3}};
  auto r = cargar_bytes(s, carpeta, bytes_dbf(campos, {{{"a", "b", "c", "d"}}}));
  ASSERT_TRUE(r.ok()) << r.error();
  // Names are compared without regard to case, so "name" clashes with "NAME" and gets a number
  // while keeping its own letters. A field with no name is called after its position, counted from
  // 1.
  EXPECT_EQ(*r, (std::vector<std::string>{"NAME", "name (2)", "Column 3", "NAME (3)"}));
  // Each column holds its own field's value, also the two fields named alike.
  EXPECT_EQ(filas_de(s, "t1"), (Filas{{"a", "b", "c", "d"}}));
}

TEST(LeerDbf, NumeroConLetrasFallaSinDejarTabla) {
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  // The first record is good and the second is not, so the failure comes after loading has begun
  // and the table has to be undone.
  auto r = cargar_bytes(s, carpeta, bytes_dbf({{"NAME", 'C', 3}, {"QTY", 'N', 5}}, {{{"a", "1"}}, {{"b", "abc"}}}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "An error occurred in record 2 at field #2 ('QTY', Numeric): the text \"abc\" is not a number");
  EXPECT_FALSE(existe_tabla(s, "t1"));
}

TEST(LeerDbf, ErroresAlAbrir) {
  struct Caso {
    std::string bytes;
    std::string error;
  };
  OpcionesDbf cp_rara;
  cp_rara.controlador = 0xEE;
  OpcionesDbf nivel7;
  nivel7.version = 0x04;
  // The tables here have no records, so the header alone must cause the error. The last two cases
  // differ in length: 11 bytes are too few to hold a header, while 64 are enough for the first
  // byte, 'x' or 0x78, to be judged as a version.
  const std::vector<Caso> casos = {
      {bytes_dbf({{"A", 'C', 1}, {"STAMP", '@', 8}}, {}),
       "Error { kind: the type '@' (0x40) of field #2 ('STAMP') is not supported }"},
      {bytes_dbf({{"A", 'C', 1}}, {}, cp_rara),
       "Error { kind: the code page of language driver 0xEE is not supported }"},
      {bytes_dbf({{"A", 'C', 1}}, {}, nivel7), "Error { kind: dBASE level 7 tables are not supported }"},
      {"not a table", "Error { kind: the file is too short to be a dBASE table }"},
      {std::string(64, 'x'), "Error { kind: the file is not a dBASE table (version byte 0x78) }"},
  };
  for (const auto& c : casos) {
    Sesion s = nueva_sesion();
    CarpetaTemporal carpeta;
    auto r = cargar_bytes(s, carpeta, c.bytes);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_FALSE(existe_tabla(s, "t1"));
  }
  Sesion s = nueva_sesion();
  // A missing file cannot go through cargar_bytes, which starts from bytes, so the reader is
  // called on the path itself.
  auto r = leer_dbf(s.conexion(), "t1", "/nonexistent/none.dbf");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Error { kind: No such file or directory (os error 2) }");
}

TEST(LeerDbf, PaginasDeCodigos) {
  struct Caso {
    uint8_t controlador;
    std::string bytes;
    std::string texto;
  };
  // Two drivers spell the same Russian word with different bytes, so using the wrong page would
  // show. With 0x00 the bytes C3 AF must come out as one ï, which means they were read as UTF-8.
  const std::vector<Caso> casos = {
      {0x03, "caf\xE9 \x80", "café €"},
      {0xC9, "\xCC\xEE\xF1\xEA\xE2\xE0", "Москва"},
      {0x65, "\x8C\xAE\xE1\xAA\xA2\xA0", "Москва"},
      {0x02, "Se\xA4or", "Señor"},
      {0x00, "na\xC3\xAFve", "naïve"},
  };
  for (const auto& c : casos) {
    Sesion s = nueva_sesion();
    CarpetaTemporal carpeta;
    OpcionesDbf o;
    o.controlador = c.controlador;
    // The field name holds a high byte as well. In the 0x00 case it is not valid UTF-8, and the
    // table must load all the same.
    auto r = cargar_bytes(s, carpeta, bytes_dbf({{"T\xC9XT", 'C', 12}}, {{{c.bytes}}}, o));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(filas_de(s, "t1"), (Filas{{c.texto}})) << int(c.controlador);
  }
}

TEST(LeerDbf, TablasEscritasPorOtroPrograma) {
  Sesion s = nueva_sesion();
  auto r = leer_dbf(s.conexion(), "t1", fixture("db3_memo.dbf"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (std::vector<std::string>{"NAME", "NOTE", "AMOUNT", "BORN", "OK"}));
  // An empty memo is an empty text, not NULL. The 1500 characters are more than one 512-byte dBASE
  // III memo block holds, so the text has to be followed from block to block.
  const Filas db3 = {
      {"José", "first memo\nsecond line", "3.5", "2024-01-05", "TRUE"},
      {"Ann", "", nullopt, nullopt, "FALSE"},
      {"Zoë", std::string(1500, 'x'), "-42", "1999-12-31", nullopt},
  };
  EXPECT_EQ(filas_de(s, "t1"), db3);

  auto f = leer_dbf(s.conexion(), "t2", fixture("fp_memo.dbf"));
  ASSERT_TRUE(f.ok()) << f.error();
  std::string dia;
  for (int i = 0; i < 200; ++i) dia += "día ";
  // The long memo keeps its final space, whereas character fields lose theirs.
  EXPECT_EQ(filas_de(s, "t2"), (Filas{{"one", "memo one", "1.1"}, {"two", dia, "-0.5"}}));

  auto v = leer_dbf(s.conexion(), "t3", fixture("vfp_tipos.dbf"));
  ASSERT_TRUE(v.ok()) << v.error();
  const Filas vfp = {
      {"-7", "12.34", "0.1", "2024-01-05 13:45:30", "vfp memo"},
      {"2147483646", "-0.0001", "150000000000000000000", "1999-12-31 00:00:00", ""},
  };
  EXPECT_EQ(filas_de(s, "t3"), vfp);

  auto c = leer_dbf(s.conexion(), "t4", fixture("cp866.dbf"));
  ASSERT_TRUE(c.ok()) << c.error();
  EXPECT_EQ(filas_de(s, "t4"), (Filas{{"Москва", "1"}, {"Санкт-Петербург", "2"}}));
}

}  // namespace
}  // namespace hk
