/*
 * Builds dBASE and FoxPro tables and their memo files byte by byte, loads them through
 * cargar_bytes, and checks either the rows or the exact error text. The builders dbt_iii, dbt_iv
 * and fpt lay texts out in blocks, and the record's memo field holds the number of the block to
 * read. The remaining tests damage lengths, pointers, flags or headers one at a time, and expect a
 * refusal that leaves no table t1 in the session.
 */
#include <gtest/gtest.h>

#include "apoyo_dbf.h"
#include "apoyo_sesion.h"
#include "leer/dbase/leer_dbf.h"

namespace hk {
namespace {

using prueba::be32;
using prueba::bytes_dbf;
using prueba::cargar_bytes;
using prueba::CarpetaTemporal;
using prueba::existe_tabla;
using prueba::Filas;
using prueba::filas_de;
using prueba::le16;
using prueba::le32;
using prueba::nueva_sesion;
using prueba::OpcionesDbf;
using prueba::RegistroDbf;
using C = prueba::CampoDbf;

// Rounds the length up to whole blocks and fills with NULs: 5 bytes in 64-byte blocks become 64,
// and 514 in 512-byte blocks become 1024. A length that already fits stays as it is. The block
// size must not be 0, as it is a divisor.
std::string rellenar(std::string s, size_t bloque) {
  s.resize((s.size() + bloque - 1) / bloque * bloque, '\0');
  return s;
}

// dBASE III: 512-byte blocks, each text ended by 0x1A 0x1A.
std::string dbt_iii(const std::vector<std::string>& textos) {
  // The header fills block 0, so the first text is at block 1. A text of over 510 bytes, plus its
  // two end marks, takes more than one block and moves the numbers of those after it.
  std::string s = rellenar(le32(1), 512);
  for (const auto& t : textos) s += rellenar(t + "\x1A\x1A", 512);
  return s;
}

// dBASE IV: the block size in the header, each text with a length before it.
std::string dbt_iv(const std::vector<std::string>& textos, uint32_t bloque = 64) {
  std::string h(512, '\0');
  // The block size is stored little-endian at bytes 20 and 21. With 64-byte blocks the 512-byte
  // header takes up blocks 0 to 7.
  h.replace(20, 2, le16(bloque));
  std::string s = rellenar(h, bloque);
  // The stored length includes the 8 bytes that come before the text, so "uno" is written as 11.
  // Compare fpt, which stores the text's length alone.
  for (const auto& t : textos)
    s += rellenar(std::string("\xFF\xFF\x08\x00", 4) + le32(static_cast<uint32_t>(t.size() + 8)) + t, bloque);
  return s;
}

// FoxPro: big-endian header and block headers.
std::string fpt(const std::vector<std::string>& textos, uint32_t bloque = 64) {
  std::string h(512, '\0');
  // The block size is a 16-bit big-endian number at bytes 6 and 7: 64 is stored as 00 40. Sizes
  // above 65535 would lose their upper bits here.
  h[6] = static_cast<char>(bloque >> 8);
  h[7] = static_cast<char>(bloque & 0xFF);
  // Each text follows two big-endian numbers of 4 bytes, the second being its length without those
  // 8 bytes: 3 for "uno".
  std::string s = rellenar(h, bloque);
  for (const auto& t : textos) s += rellenar(be32(1) + be32(static_cast<uint32_t>(t.size())) + t, bloque);
  return s;
}

// The pointers are the raw contents of the memo field, so their form depends on the version:
// digits as text, or 4 binary bytes for 0x30.
struct CasoMemo {
  const char* nombre;
  uint8_t version;
  const char* extension;
  std::string memo;
  std::vector<std::string> punteros;
};

TEST(LeerDbfMemo, LosTresFormatosDeMemo) {
  const std::vector<CasoMemo> casos = {
      {"dBASE III", 0x83, "dbt", dbt_iii({"uno", "caf\xE9\r\nline"}), {"1", "2"}},
      // 512-byte header and 64-byte blocks: the texts start at blocks 8 and 9.
      {"dBASE IV", 0x8B, "dbt", dbt_iv({"uno", "caf\xE9\r\nline"}), {"8", "9"}},
      {"FoxPro", 0xF5, "fpt", fpt({"uno", "caf\xE9\r\nline"}), {"8", "9"}},
      {"Visual FoxPro", 0x30, "fpt", fpt({"uno", "caf\xE9\r\nline"}), {le32(8), le32(9)}},
  };
  for (const auto& c : casos) {
    Sesion s = nueva_sesion();
    CarpetaTemporal carpeta;
    OpcionesDbf o;
    o.version = c.version;
    // Version 0x30 keeps the block number as a 4-byte little-endian integer, the others as up to
    // ten digits. "No memo" is therefore a binary 0 in one and a blank field in the rest, and both
    // must load as an empty string.
    const uint8_t largo = c.version == 0x30 ? 4 : 10;
    const std::string vacio = c.version == 0x30 ? le32(0) : "";
    // The memo file has to be in place before the load, which finds it by the table's base name
    // and an extension that depends on the version.
    carpeta.escribir(std::string("t.") + c.extension, c.memo);
    auto r = cargar_bytes(s, carpeta,
                          bytes_dbf({{"ID", 'N', 2}, {"NOTE", 'M', largo}},
                                    {{{"1", c.punteros[0]}}, {{"2", c.punteros[1]}}, {{"3", vacio}}}, o));
    ASSERT_TRUE(r.ok()) << c.nombre << ": " << r.error();
    EXPECT_EQ(filas_de(s, "t1"), (Filas{{"1", "uno"}, {"2", "café\r\nline"}, {"3", ""}})) << c.nombre;
  }
}

TEST(LeerDbfMemo, UnNulCortaElMemo) {
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  // The block's length covers all 7 bytes, yet the value expected is "abc": the text ends at the
  // first NUL even when the stored length goes on.
  carpeta.escribir("t.dbt", dbt_iv({std::string("abc\0def", 7)}));
  OpcionesDbf o;
  o.version = 0x8B;
  auto r = cargar_bytes(s, carpeta, bytes_dbf({{"NOTE", 'M', 10}}, {{{"8"}}}, o));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(filas_de(s, "t1"), (Filas{{"abc"}}));
}

TEST(LeerDbfMemo, ArchivoDeMemoEnMayusculas) {
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  carpeta.escribir("T.DBT", dbt_iii({"arriba"}));
  OpcionesDbf o;
  o.version = 0x83;
  // The table's name is given in capitals too, so the memo file has to be found as T.DBT on file
  // systems that tell case apart.
  auto r = cargar_bytes(s, carpeta, bytes_dbf({{"NOTE", 'M', 10}}, {{{"1"}}}, o), "T.DBF");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(filas_de(s, "t1"), (Filas{{"arriba"}}));
}

TEST(LeerDbfMemo, ArchivoDeMemoQueFalta) {
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  OpcionesDbf o;
  o.version = 0x83;
  auto r = cargar_bytes(s, carpeta, bytes_dbf({{"NOTE", 'M', 10}}, {{{"1"}}}, o));
  ASSERT_FALSE(r.ok());
  // The wording carries the system's own error, number 2 for a missing file on POSIX systems, so
  // this comparison depends on the platform.
  EXPECT_EQ(r.error(), "Error { kind: the memo file t.dbt cannot be read: No such file or directory (os error 2) }");
  EXPECT_FALSE(existe_tabla(s, "t1"));
}

// A memo file that cannot be trusted fails the load with a message and leaves no table.
TEST(LeerDbfMemo, MemosHostiles) {
  struct Caso {
    const char* nombre;
    uint8_t version;
    const char* extension;
    std::string memo;
    std::string puntero;
    std::string error;
  };
  // The text runs to the end of the file without a 0x1A, so a search for the end mark has to stop
  // at the file's last byte.
  std::string sin_fin = rellenar(le32(1), 512) + std::string(700, 'x');
  std::string iv_largo = dbt_iv({"abc"});
  // Offset 516 is the length field of the first text: block 8 times 64, plus 4 bytes. It now
  // claims 1 GiB in a file of 576 bytes.
  iv_largo.replace(64 * 8 + 4, 4, le32(1u << 30));
  std::string fpt_largo = fpt({"abc"});
  // Added to the text's offset of 520 in 32 bits, this length would wrap round to 504 and seem to
  // lie inside the file. The expected error holds only if the sum is made without wrapping.
  fpt_largo.replace(64 * 8 + 4, 4, be32(0xFFFFFFF0u));
  // Errors found while reading a record begin with its number and field; those found on opening
  // the memo file begin with "Error { kind:" instead.
  const std::string campo = "An error occurred in record 1 at field #1 ('NOTE', Memo): ";
  // The pointer 9999999999 does not fit in 32 bits, so it must be kept in a wider type for the
  // message to show it whole. The dBASE IV case with block size 0 is built with 64 and patched
  // afterwards, because rellenar cannot divide by 0.
  const std::vector<Caso> casos = {
      {"block past the end", 0x83, "dbt", dbt_iii({"a"}), "99",
       campo + "the memo at block 99 lies past the end of the memo file"},
      {"huge block", 0xF5, "fpt", fpt({"a"}), "9999999999",
       campo + "the memo at block 9999999999 lies past the end of the memo file"},
      {"no end marker", 0x83, "dbt", sin_fin, "1", campo + "the memo at block 1 has no end marker"},
      {"dBASE IV length past the end", 0x8B, "dbt", iv_largo, "8",
       campo + "the memo at block 8 runs past the end of the memo file"},
      {"FoxPro length past the end", 0xF5, "fpt", fpt_largo, "8",
       campo + "the memo at block 8 runs past the end of the memo file"},
      {"pointer not a number", 0x83, "dbt", dbt_iii({"a"}), "x1",
       campo + "the memo pointer \"x1\" is not a block number"},
      {"dBASE IV block size 0", 0x8B, "dbt", dbt_iv({"a"}, 0 + 64).replace(20, 2, le16(0)), "8",
       "Error { kind: the memo file t.dbt cannot be read: the memo file gives a block size of 0 }"},
      {"FoxPro block size 0", 0xF5, "fpt", std::string(512, '\0'), "1",
       "Error { kind: the memo file t.fpt cannot be read: the memo file gives a block size of 0 }"},
      {"memo file too short", 0xF5, "fpt", "abc", "1",
       "Error { kind: the memo file t.fpt cannot be read: the memo file is too short to hold its header }"},
  };
  for (const auto& c : casos) {
    Sesion s = nueva_sesion();
    CarpetaTemporal carpeta;
    OpcionesDbf o;
    o.version = c.version;
    carpeta.escribir(std::string("t.") + c.extension, c.memo);
    auto r = cargar_bytes(s, carpeta, bytes_dbf({{"NOTE", 'M', 10}}, {{{c.puntero}}}, o));
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error(), c.error) << c.nombre;
    // The table must be missing even when the error came up in a record, after the header had been
    // read without trouble.
    EXPECT_FALSE(existe_tabla(s, "t1")) << c.nombre;
  }
}

TEST(LeerDbfHostil, CabecerasYRegistrosQueMienten) {
  struct Caso {
    const char* nombre;
    std::string bytes;
    std::string error;
  };
  // A record takes 8 bytes: the deletion flag, 3 for A and 4 for B. The header is 32 bytes, two
  // descriptors of 32 and a terminator, 97 in all, so the records start at 97 and 105.
  const std::vector<C> campos = {{"A", 'C', 3}, {"B", 'N', 4}};
  const std::vector<RegistroDbf> dos = {{{"x", "1"}}, {{"y", "2"}}};
  // Builds the same two-record file with one header value changed, so each case differs from a
  // loadable file in a single point.
  auto con = [&](auto cambiar) {
    OpcionesDbf o;
    cambiar(o);
    return bytes_dbf(campos, dos, o);
  };
  std::string truncado = bytes_dbf(campos, dos);
  // Cuts the file from 114 bytes to 108. The second record, from 105 to 113, keeps 3 of its 8
  // bytes, so the error must name record 2.
  truncado.resize(truncado.size() - 6);
  std::string flag = bytes_dbf(campos, dos);
  flag[32 + 64 + 1 + 8] = 'X';  // the second record's deletion flag
  std::string largo_cero = bytes_dbf({{"A", 'C', 0}, {"B", 'C', 2}}, {});
  // Where the header claims 0xFFFFFFFF records, the two real ones are read before record 3 fails,
  // so rows already taken in must not leave a table. With a record length of 5, field B would need
  // bytes 4 to 7 and does not fit.
  const std::vector<Caso> casos = {
      {"header past the end", con([](OpcionesDbf& o) { o.largo_cabecera = 60000; }),
       "Error { kind: the header length (60000) runs past the end of the file (114 bytes) }"},
      {"header too short", con([](OpcionesDbf& o) { o.largo_cabecera = 40; }),
       "Error { kind: the header is too short to describe any field }"},
      {"field past the record", con([](OpcionesDbf& o) { o.largo_registro = 5; }),
       "Error { kind: field #2 ('B') runs past the end of the record (5 bytes) }"},
      {"record length zero", bytes_dbf(campos, dos).replace(10, 2, le16(0)),
       "Error { kind: the record length (0) is too short }"},
      {"records past the end", con([](OpcionesDbf& o) { o.registros = 0xFFFFFFFF; }),
       "An error occurred in record 3: the file ends before this record"},
      {"record length past the end", con([](OpcionesDbf& o) { o.largo_registro = 65535; }),
       "An error occurred in record 1: the file ends before this record"},
      {"truncated file", truncado, "An error occurred in record 2: the file ends before this record"},
      {"deletion flag", flag, "An error occurred in record 2 at deletion flag: the byte 0x58 is neither ' ' nor '*'"},
      {"field length zero", largo_cero,
       "Error { kind: the length 0 of field #1 ('A') does not suit its type Character }"},
      {"integer of 5 bytes", bytes_dbf({{"I", 'I', 5}}, {}),
       "Error { kind: the length 5 of field #1 ('I') does not suit its type Integer }"},
      {"no fields", bytes_dbf({}, {}), "Error { kind: the header is too short to describe any field }"},
  };
  for (const auto& c : casos) {
    Sesion s = nueva_sesion();
    CarpetaTemporal carpeta;
    auto r = cargar_bytes(s, carpeta, c.bytes);
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error(), c.error) << c.nombre;
    EXPECT_FALSE(existe_tabla(s, "t1")) << c.nombre;
  }
}

TEST(LeerDbfHostil, DescriptoresSinTerminadorDentroDeLaCabecera) {
  // The header ends in the middle of a descriptor: refused, never read past it.
  Sesion s = nueva_sesion();
  CarpetaTemporal carpeta;
  OpcionesDbf o;
  // The second descriptor covers bytes 64 to 95, but the header is declared to end at 80. The file
  // does hold the remaining bytes, so the limit that counts is the declared header length and not
  // the file's size.
  o.largo_cabecera = 32 + 32 + 16;
  std::string b = bytes_dbf({{"A", 'C', 3}, {"B", 'C', 3}}, {}, o);
  auto r = cargar_bytes(s, carpeta, b);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Error { kind: a field descriptor runs past the end of the header }");
}

}  // namespace
}  // namespace hk
