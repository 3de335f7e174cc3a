/*
 * Writes delimited text files with exact bytes into a temporary folder, opens them through
 * abrir_archivo into a session made for the test, and checks the column names, row counts, cell
 * values or refusal message. Results are read back by the id the load returned, through
 * vista_previa and its wrappers vista and columna. Several tests finish by counting leftover
 * temporary copies, because files in UTF-16, in windows-1252 or with mixed line ends are loaded by
 * way of a converted copy. One test calls sql_leer_csv directly and pins the statement whose
 * options the other tests observe through their results.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "leer/abrir_archivo.h"
#include "leer/cargar_texto.h"
#include "leer/vista_previa.h"

namespace hk {
namespace {

using prueba::CarpetaTemporal;
using prueba::nueva_sesion;

// UTF-16 bytes of an ASCII/Latin-1 text.
std::string utf16(const std::string& latin1, bool le, bool marca) {
  std::string r;
  if (marca) r += le ? "\xFF\xFE" : "\xFE\xFF";
  for (unsigned char c : latin1) {
    // Latin-1 codes equal the first 256 Unicode code points, so the high byte is zero for each
    // character: 0xE9 becomes E9 00 in little-endian order and 00 E9 in big-endian. Text passed in
    // must hold one byte per character; a UTF-8 é would come out as two characters.
    char a = static_cast<char>(c), b = '\0';
    if (le) {
      r += a;
      r += b;
    } else {
      r += b;
      r += a;
    }
  }
  return r;
}

// The temporary copies this process left behind.
int copias_de_este_proceso() {
  int n = 0;
  // The process id keeps copies of test programs running at the same time out of the count, and
  // the closing dash keeps id 12 from matching files of id 123. The prefix has to follow the name
  // the loader gives its copies, or the count is zero whatever is left behind.
  std::string prefijo = "halvenkit-" + std::to_string(::getpid()) + "-";
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (e.path().filename().string().rfind(prefijo, 0) == 0) ++n;
  return n;
}

// A failed preview is recorded as a test failure, but the test goes on with an empty VistaPrevia
// instead of reading a value that is not there. Callers therefore check the row count first or
// index with at(), which throws on an empty result.
VistaPrevia vista(Sesion& s, const std::string& id) {
  auto v = vista_previa(s, id, 100);
  EXPECT_TRUE(v.ok()) << v.error();
  return v.ok() ? *v : VistaPrevia{};
}

TEST(CargarTexto, ArchivosVacios) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // Five ways of holding no data: no bytes, a UTF-8 mark with line breaks, NULs mixed with white
  // space, and UTF-16 blanks with and without a mark. The third needs its explicit length 5, since
  // a plain literal would end at its first NUL.
  const std::string casos[] = {"", "\xEF\xBB\xBF\r\n\r\n", std::string("\0\0 \t\n", 5), utf16(" \r\n \r\n", true, true),
                               utf16("  \n\n", false, false) + std::string(8, ' ').substr(0, 0)};
  int i = 0;
  for (const auto& bytes : casos) {
    // The counter moves on while the name is built, so the messages below count from one: the file
    // vacio0.csv is reported as case 1.
    auto ruta = dir.escribir("vacio" + std::to_string(i++) + ".csv", bytes);
    auto r = abrir_archivo(s, ruta, std::nullopt);
    ASSERT_FALSE(r.ok()) << "case " << i;
    EXPECT_EQ(r.error(), "The file is empty.") << "case " << i;
  }
  // A refused file must not use up a table number, so the session's counter is still 1 after all
  // five refusals.
  EXPECT_EQ(s.siguiente, 1u);
  EXPECT_EQ(copias_de_este_proceso(), 0);
}

TEST(CargarTexto, EspaciosMasAllaDelSondeoVanAlLector) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // White space alone is refused as empty in the short files of the previous test; 70000 bytes of
  // it must get past that check. Both a load and a refusal are accepted here, as long as the
  // refusal has another message.
  auto r = abrir_archivo(s, dir.escribir("blancos.csv", std::string(70000, ' ')), std::nullopt);
  // Not refused as empty: whatever the reader makes of it, it is its answer.
  if (!r.ok()) {
    EXPECT_NE(r.error(), "The file is empty.");
  }
}

TEST(CargarTexto, Utf16ConYSinMarcaIgualQueUtf8) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // Written in Latin-1, one byte per character, as utf16 expects. The values compared below are
  // UTF-8 literals, so a match also proves the conversion.
  std::string texto = "Name,City\r\nJos\xE9,M\xE1laga\r\nAnn,Oslo\r\n";
  // Each pair is byte order (true for little-endian), then whether a mark is written. In the last
  // two there is no mark, so the byte order has to be found from the data itself.
  const std::pair<bool, bool> variantes[] = {{true, true}, {false, true}, {true, false}, {false, false}};
  for (auto [le, marca] : variantes) {
    auto ruta = dir.escribir(std::string("u16-") + (le ? "le" : "be") + (marca ? "-bom" : "") + ".csv",
                             utf16(texto, le, marca));
    auto t = abrir_archivo(s, ruta, std::nullopt);
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t->columnas, (std::vector<std::string>{"Name", "City"}));
    auto v = vista(s, t->id);
    ASSERT_EQ(v.filas.size(), 2u);
    EXPECT_EQ(v.filas[0][0], std::optional<std::string>("José"));
    EXPECT_EQ(v.filas[0][1], std::optional<std::string>("Málaga"));
  }
  EXPECT_EQ(copias_de_este_proceso(), 0);
}

TEST(CargarTexto, SieteBytesNoSonUtf16SinMarca) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // "x,y\n" as UTF-16LE without its last byte: seven bytes are too few to be taken for UTF-16.
  auto t = abrir_archivo(s, dir.escribir("siete.csv", std::string("x\0,\0y\0\n", 7)), std::nullopt);
  // Seven bytes may load or be refused; the one outcome ruled out is the table that a UTF-16
  // reading would give.
  if (t.ok()) {
    EXPECT_NE(t->columnas, (std::vector<std::string>{"x", "y"}));
  }
  // Eight such bytes are.
  auto u = abrir_archivo(s, dir.escribir("ocho.csv", std::string("x\0,\0y\0\n\0", 8)), std::nullopt);
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(u->columnas, (std::vector<std::string>{"x", "y"}));
}

TEST(CargarTexto, Windows1252YMarcaUtf8Perdida) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto t = abrir_archivo(s, dir.escribir("w.csv", "Nombre,Caf\xE9\nRen\xE9,\x80\x81\n"), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->columnas, (std::vector<std::string>{"Nombre", "Café"}));
  auto v = vista(s, t->id);
  ASSERT_EQ(v.filas.size(), 1u);
  EXPECT_EQ(v.filas[0][0], std::optional<std::string>("René"));
  // In windows-1252 the byte 0x80 is the euro sign, while 0x81 has no character assigned. It is
  // expected as the control character U+0081, C2 81 in UTF-8, so an unassigned byte neither fails
  // the load nor disappears.
  EXPECT_EQ(v.filas[0][1], std::optional<std::string>("€\xC2\x81"));
  // A UTF-8 byte-order mark on a file that is not UTF-8 does not end up in the first name.
  auto b = abrir_archivo(s, dir.escribir("bom.csv", "\xEF\xBB\xBFId,Caf\xE9\n1,x\n"), std::nullopt);
  ASSERT_TRUE(b.ok()) << b.error();
  // The 0xE9 rules out UTF-8, so the file is read as windows-1252, where the three mark bytes
  // would be ordinary characters. Unless they are dropped first, the name would be ï»¿Id.
  EXPECT_EQ(b->columnas, (std::vector<std::string>{"Id", "Café"}));
  EXPECT_EQ(copias_de_este_proceso(), 0);
}

TEST(CargarTexto, SaltoDeLineaEntreComillasSeReintentaSinParalelo) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  std::string bytes = "id,nota\n";
  // Each record covers two physical lines, so the 3000 records take up 6000 lines after the
  // header; a reader that cut at every line break would get the count wrong.
  for (int i = 0; i < 3000; ++i) bytes += std::to_string(i) + ",\"line one\nline two\"\n";
  auto t = abrir_archivo(s, dir.escribir("multi.csv", bytes), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->filas, 3000u);
  auto v = vista(s, t->id);
  EXPECT_EQ(v.filas.at(0).at(1), std::optional<std::string>("line one\nline two"));
}

TEST(CargarTexto, NombreConCaracteresDePatronSeLeeASiMismo) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // Read as a file pattern, data[1].csv matches data1.csv and not itself. This decoy makes the
  // mistake visible as a wrong value instead of a missing file.
  dir.escribir("data1.csv", "v\nfrom data1\n");
  auto ruta = dir.escribir("data[1].csv", "v\nfrom brackets\n");
  auto t = abrir_archivo(s, ruta, std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(vista(s, t->id).filas.at(0).at(0), std::optional<std::string>("from brackets"));
  // The apostrophe would end the SQL string early, and * and ? are wildcards. The name needs a
  // file system that allows these characters, which Windows does not.
  auto q = abrir_archivo(s, dir.escribir("it's*?.csv", "v\nquoted\n"), std::nullopt);
  ASSERT_TRUE(q.ok()) << q.error();
  EXPECT_EQ(vista(s, q->id).filas.at(0).at(0), std::optional<std::string>("quoted"));
}

TEST(CargarTexto, EncabezadoRepetidoConservaLosNombresDelLector) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto t = abrir_archivo(s, dir.escribir("rep.csv", "x,x,\n1,2,3\n"), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
  ASSERT_EQ(t->columnas.size(), 3u);
  EXPECT_EQ(t->columnas[0], "x");
  // How a repeated name is told apart is the reader's choice, so the test asks for a difference
  // and not for an exact name. The empty third header is checked just by the count of three
  // columns.
  EXPECT_NE(t->columnas[1], "x");
}

TEST(CargarTexto, SqlDelLector) {
  const std::string fijas = "null_padding = true, comment = '', quote = '\"', escape = '\"'";
  // Backslashes go into the SQL string unchanged. The line limit is 32 MiB and the buffer twice
  // that, 64 MiB; a skip of 0 leaves the option out of the statement altogether.
  EXPECT_EQ(sql_leer_csv("t1", "C:\\data\\x.csv", "utf-8", 0, ""),
            "CREATE TABLE \"t1\" AS SELECT * FROM read_csv('C:\\data\\x.csv', all_varchar = true, header = true, "
            "encoding = 'utf-8', " +
                fijas + ", max_line_size = 33554432, buffer_size = 67108864)");
  // Two escapes meet in this path: the apostrophe is doubled for SQL, and [ becomes the pattern
  // [[] that matches a literal bracket, while the lone ] stays as it is. The extra options go in
  // last, just before the closing parenthesis.
  EXPECT_EQ(sql_leer_csv("t2", "a'b[c].csv", "utf-8", 2, ", parallel = false"),
            "CREATE TABLE \"t2\" AS SELECT * FROM read_csv('a''b[[]c].csv', all_varchar = true, header = true, "
            "encoding = 'utf-8', " +
                fijas + ", skip = 2, max_line_size = 33554432, buffer_size = 67108864, parallel = false)");
  // The 55 characters compared end right after the quoted path. The added ./ keeps a leading ~
  // from being taken for the home folder.
  EXPECT_EQ(sql_leer_csv("t3", "~/x.csv", "utf-8", 0, "").substr(0, 55),
            "CREATE TABLE \"t3\" AS SELECT * FROM read_csv('./~/x.csv'");
}

// Every value of column `col`, in table order.
std::vector<std::string> columna(Sesion& s, const std::string& id, size_t col) {
  std::vector<std::string> r;
  // The row limit has to stay above the largest table read this way, 30002 rows, or the lists
  // compared would be cut short.
  auto v = vista_previa(s, id, 100000);
  EXPECT_TRUE(v.ok()) << v.error();
  if (!v.ok()) return r;
  // NULL is turned into a visible marker, so it cannot pass for an empty string in a comparison.
  for (const auto& f : v->filas) r.push_back(f.at(col).value_or("<null>"));
  return r;
}

// A line break inside a quoted header cell (what a spreadsheet writes for a cell of two lines)
// may differ from the lines' own end, on the direct road and on the copies' (windows-1252,
// UTF-16), with or without a break inside a data cell too.
TEST(CargarTexto, SaltoDeLineaEntreComillasEnElEncabezado) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  const std::string saltos[] = {"\n", "\r\n", "\r"};
  enum class Forma { utf8, windows1252, utf16 };
  int n = 0;
  for (const auto& dentro : saltos)
    for (const auto& fin : saltos)
      for (Forma forma : {Forma::utf8, Forma::windows1252, Forma::utf16})
        for (bool en_datos : {false, true}) {
          // A byte that is not UTF-8 sends the file through a windows-1252 copy.
          std::string primero = forma == Forma::windows1252 ? "\xE9" : "1";
          // With an inner break of CRLF, a line end of LF and a break in the data, the UTF-8 text
          // is: id,"Total CRLF USD" LF 1,2 LF 3,"a CRLF b" LF. The inner break must come back byte
          // for byte, even where the line ends differ from it.
          std::string texto = "id,\"Total" + dentro + "USD\"" + fin + primero + ",2" + fin + "3," +
                              (en_datos ? "\"a" + dentro + "b\"" : std::string("4")) + fin;
          std::string bytes = forma == Forma::utf16 ? utf16(texto, true, false) : texto;
          // The label gives each break's length and the code of its first byte, as control
          // characters would not show in the output: "break 2/13, end 1/10, form 0" is CRLF
          // inside, LF at the ends, in UTF-8.
          std::string caso = "break " + std::to_string(dentro.size()) + "/" + std::to_string(dentro[0]) + ", end " +
                             std::to_string(fin.size()) + "/" + std::to_string(fin[0]) + ", form " +
                             std::to_string(static_cast<int>(forma)) + (en_datos ? ", in data" : "");
          auto t = abrir_archivo(s, dir.escribir("h" + std::to_string(n++) + ".csv", bytes), std::nullopt);
          ASSERT_TRUE(t.ok()) << caso << ": " << t.error();
          EXPECT_EQ(t->columnas, (std::vector<std::string>{"id", "Total" + dentro + "USD"})) << caso;
          EXPECT_EQ(columna(s, t->id, 0), (std::vector<std::string>{forma == Forma::windows1252 ? "\u00e9" : "1", "3"}))
              << caso;
          EXPECT_EQ(columna(s, t->id, 1), (std::vector<std::string>{"2", en_datos ? "a" + dentro + "b" : "4"})) << caso;
        }
  // Counted once, after all 54 combinations, so a single copy left by any of them fails the test.
  EXPECT_EQ(copias_de_este_proceso(), 0);
}

// The reader's names keep every character but NUL, which no statement can hold: the table is
// made again with U+FFFD in its place, its values and their NULs as they were.
TEST(CargarTexto, NulEnElEncabezado) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // Held as a one-character string because a NUL inside a literal would cut short the text joined
  // from it.
  const std::string nul(1, '\0');
  struct Caso {
    std::string bytes;
    std::vector<std::string> columnas;
    std::vector<std::string> segunda;
  } casos[] = {
      {"id,na" + nul + "me,x\n1,y" + nul + "z,3\n4,w,6\n", {"id", "na\uFFFDme", "x"}, {"y" + nul + "z", "w"}},
      // A name that would repeat another one, ignoring case (the reader has already named the
      // last one A\0_1, as it repeats the one before).
      {"id,a\uFFFD,a" + nul + ",A" + nul + "\n1,y,3,5\n4,w,6,7\n",
       {"id", "a\uFFFD", "a\uFFFD_1", "A\uFFFD_1_1"},
       {"y", "w"}},
      // Through the windows-1252 copy.
      {"id,na" + nul + "me\r\n1,caf\xE9\r\n4,w" + nul + "\r\n", {"id", "na\uFFFDme"}, {"caf\u00e9", "w" + nul}},
  };
  for (const auto& c : casos) {
    auto t = abrir_archivo(s, dir.escribir("nul.csv", c.bytes), std::nullopt);
    ASSERT_TRUE(t.ok()) << t.error();
    // In the second case, replacing the NUL turns the last name into A, U+FFFD, _1. Ignoring case,
    // that equals the third column's name, so it takes one more _1 and ends in _1_1.
    EXPECT_EQ(t->columnas, c.columnas);
    EXPECT_EQ(t->filas, 2u);
    // The names are compared a second time through the preview, which shows that the table itself
    // carries them and not just the load's answer.
    EXPECT_EQ(vista(s, t->id).columnas, c.columnas);
    EXPECT_EQ(columna(s, t->id, 0), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(columna(s, t->id, 1), c.segunda);
  }
  EXPECT_EQ(copias_de_este_proceso(), 0);
}

TEST(CargarTexto, NingunaLineaEsComentario) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  struct Caso {
    std::string bytes;
    std::vector<std::string> primera;
  } casos[] = {
      {"codigo,precio\n1,10\n2,20\n#N/A,30\n4,40\n", {"1", "2", "#N/A", "4"}},
      {"c\n#1\n#2\n#3\n#4\n", {"#1", "#2", "#3", "#4"}},
      {"c\n1\n#2\n#3\n#4\n", {"1", "#2", "#3", "#4"}},
      {"a;b\n#x;1\n#y;2\n", {"#x", "#y"}},
  };
  for (const auto& c : casos) {
    // A line starting with # must arrive as data even when every data line does so, as in the
    // second and fourth cases. Taken as comments, these lines would vanish without an error, so
    // the whole first column is compared.
    auto t = abrir_archivo(s, dir.escribir("h.csv", c.bytes), std::nullopt);
    ASSERT_TRUE(t.ok()) << c.bytes << ": " << t.error();
    EXPECT_EQ(columna(s, t->id, 0), c.primera) << c.bytes;
  }
}

TEST(CargarTexto, LineaDeTituloSobreLaTabla) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto t = abrir_archivo(s, dir.escribir("t.csv", "Report of sales\na,b,c\n1,2,3\n"), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
  ASSERT_EQ(t->columnas.size(), 3u);
  // The first line becomes the header though it has one field and the lines below have three; the
  // two other columns get names from the reader. The intended header a,b,c drops to the first data
  // row, which is why the third column reads c, 3.
  EXPECT_EQ(t->columnas[0], "Report of sales");
  EXPECT_EQ(columna(s, t->id, 2), (std::vector<std::string>{"c", "3"}));
}

TEST(CargarTexto, ComillasDespuesDeLaMuestraSonComillas) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  std::string bytes = "id,nombre,ciudad\n";
  // These 25000 rows without a quote fill whatever the reader samples to guess the format. The
  // quote character must therefore come from the statement's fixed options, not from the guess.
  for (int i = 0; i < 25000; ++i) bytes += std::to_string(i) + ",n" + std::to_string(i) + ",x\n";
  bytes += "25000,\"Smith, John\",Paris\n25001,\"He said \"\"hi\"\"\",x\n25002,\"a\nb\",y\n";
  auto t = abrir_archivo(s, dir.escribir("q.csv", bytes), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error().substr(0, 300);
  EXPECT_EQ(t->filas, 25003u);
  auto nombres = columna(s, t->id, 1), ciudades = columna(s, t->id, 2);
  // Stops the test before the indexing below could run past the end. Each id equals its row's
  // position, so nombres[25000] belongs to the record with id 25000.
  ASSERT_EQ(nombres.size(), 25003u);
  EXPECT_EQ(nombres[25000], "Smith, John");
  EXPECT_EQ(ciudades[25000], "Paris");
  EXPECT_EQ(nombres[25001], "He said \"hi\"");
  EXPECT_EQ(nombres[25002], "a\nb");
  // A quote inside an unquoted value stays a character of it.
  auto u = abrir_archivo(s, dir.escribir("u.csv", "a,b\n1,5 10\"\n2,x\"y\n"), std::nullopt);
  ASSERT_TRUE(u.ok()) << u.error();
  EXPECT_EQ(columna(s, u->id, 1), (std::vector<std::string>{"5 10\"", "x\"y"}));
}

TEST(CargarTexto, LineasEnBlancoAntesDelEncabezado) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // The blank lines vary in what they hold (nothing, a space, a tab) and in how they end, also
  // within one file, and may follow a byte-order mark. If they were not skipped, one of them could
  // be taken for the header.
  for (std::string bytes : {std::string("\na,b\n1,2\n3,4\n"), std::string("\n \n\t\na,b\n1,2\n3,4\n"),
                            std::string("\r\n\r\na,b\r\n1,2\r\n3,4\r\n"), std::string("\xEF\xBB\xBF\na,b\n1,2\n3,4\n"),
                            std::string("\n\n \r\na,b\n1,2\n3,4\n"), utf16("\na,b\n1,2\n3,4\n", true, true)}) {
    auto t = abrir_archivo(s, dir.escribir("b.csv", bytes), std::nullopt);
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t->columnas, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(columna(s, t->id, 0), (std::vector<std::string>{"1", "3"}));
  }
}

TEST(CargarTexto, FinesDeLineaMezcladosYMensajesSinCopia) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // The two long files change their line end after 30000 uniform rows, so looking at the start of
  // the file alone would miss the mix.
  std::string largo_crlf = "a,b\r\n", largo_lf = "a,b\n";
  for (int i = 0; i < 30000; ++i) {
    largo_crlf += std::to_string(i) + ",v\r\n";
    largo_lf += std::to_string(i) + ",v\n";
  }
  struct Caso {
    std::string bytes;
    uint64_t filas;
  } casos[] = {
      {"a,b\r\n1,2\n3,4\r\n5,6\n", 3},
      {"a,b\n1,2\n3,4\r\n5,6\n", 3},
      {largo_crlf + "x,y\ny,z\n", 30002},
      {largo_lf + "x,y\r\ny,z\r\n", 30002},
      // Quoted line breaks keep their own bytes.
      {"a,b\r\n1,\"p\r\nq\"\n3,4\r\n", 2},
      // Not UTF-8 and mixed: both mended.
      {"a,b\r\n1,caf\xE9\n3,4\r\n", 2},
  };
  for (const auto& c : casos) {
    auto t = abrir_archivo(s, dir.escribir("m.csv", c.bytes), std::nullopt);
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(t->filas, c.filas);
    // A carriage return left over from a line end would show up at the end of the last value, as
    // in "2\r". The one value allowed to hold it is the quoted p CRLF q, at position 1.
    for (const auto& v : columna(s, t->id, 1)) EXPECT_EQ(v.find_first_of("\r"), v == "p\r\nq" ? 1u : std::string::npos);
  }
  auto q = abrir_archivo(s, dir.escribir("q.csv", "a,b\r\n1,\"p\r\nq\"\n3,4\r\n"), std::nullopt);
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(columna(s, q->id, 1), (std::vector<std::string>{"p\r\nq", "4"}));
  auto w = abrir_archivo(s, dir.escribir("w.csv", "a,b\r\n1,caf\xE9\n3,4\r\n"), std::nullopt);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(columna(s, w->id, 1), (std::vector<std::string>{"caf\u00e9", "4"}));
  // A file the reader refuses, on the copy's road: the message names the user's file.
  auto ruta = dir.escribir("mal.csv", "a,b\r\n1,2\n\"x\"y,\"\n");
  auto m = abrir_archivo(s, ruta, std::nullopt);
  ASSERT_FALSE(m.ok());
  // Temporary copies carry this prefix in their names, so finding it would mean the message shows
  // a path the user does not know.
  EXPECT_EQ(m.error().find("halvenkit-"), std::string::npos) << m.error();
  EXPECT_EQ(m.error().find("read_csv"), std::string::npos) << m.error();
  EXPECT_EQ(copias_de_este_proceso(), 0);
}

TEST(CargarTexto, Utf8ValidoNoPasaAWindows1252) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // A UTF-8 file the reader refuses keeps the reader's answer; no copy is made.
  auto ruta = dir.escribir("u.csv", "a,b\n\"caf\u00e9\"x,\"\n");
  auto t = abrir_archivo(s, ruta, std::nullopt);
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().find("halvenkit-"), std::string::npos) << t.error();
  // Nor does it quote the program's own statement.
  EXPECT_EQ(t.error().find("CREATE TABLE"), std::string::npos) << t.error();
  EXPECT_EQ(t.error().find("read_csv"), std::string::npos) << t.error();
  EXPECT_EQ(copias_de_este_proceso(), 0);
  auto ok = abrir_archivo(s, dir.escribir("v.csv", "a,b\ncaf\u00e9,\u20ac\n"), std::nullopt);
  ASSERT_TRUE(ok.ok()) << ok.error();
  // Were these bytes read as windows-1252, the euro sign's E2 82 AC would come out as the three
  // characters â‚¬.
  EXPECT_EQ(columna(s, ok->id, 1), (std::vector<std::string>{"\u20ac"}));
}

TEST(CargarTexto, CamposLargosYMensajesCortos) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // Three million characters stay well below the 33554432 bytes the statement allows for a line,
  // so the value must load whole. The error texts are cut before printing, since they could quote
  // it.
  std::string largo(3'000'000, 'x');
  auto t = abrir_archivo(s, dir.escribir("l.csv", "a,b\n1," + largo + "\n2,y\n"), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error().substr(0, 400);
  EXPECT_EQ(columna(s, t->id, 1), (std::vector<std::string>{largo, "y"}));
  // A refused file's message quotes at most a short excerpt of any line.
  auto m = abrir_archivo(s, dir.escribir("m.csv", "a,b\n\"" + largo + "\"z,1\n"), std::nullopt);
  ASSERT_FALSE(m.ok());
  EXPECT_LT(m.error().size(), 5000u);
  // A run of 201 would mean that more than 200 characters of the value were quoted.
  EXPECT_EQ(m.error().find(std::string(201, 'x')), std::string::npos);
  // Nor a value of many short lines, past the reader's sample.
  std::string bytes = "a,b\n";
  for (int i = 0; i < 30000; ++i) bytes += std::to_string(i) + ",v\n";
  bytes += "1,\"";
  // One quoted value of 20000 short lines, closed by a quote with a stray z after it. Cutting each
  // line is not enough here, so the test looks for a line from the middle, which a short excerpt
  // does not reach.
  for (int i = 0; i < 20000; ++i) bytes += "line " + std::to_string(i) + "\n";
  auto n = abrir_archivo(s, dir.escribir("n.csv", bytes + "\"z\n"), std::nullopt);
  ASSERT_FALSE(n.ok());
  EXPECT_LT(n.error().size(), 5000u);
  EXPECT_EQ(n.error().find("line 10000"), std::string::npos);
}

TEST(CargarTexto, RutaQueEmpiezaConVirgulilla) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  // A folder really named ~ is made inside the temporary one, so the relative path leads to a file
  // that a home-folder expansion would miss.
  std::filesystem::create_directories(dir.ruta() / "~");
  dir.escribir("~/t.csv", "v\nde la carpeta\n");
  auto antes = std::filesystem::current_path();
  std::filesystem::current_path(dir.ruta());
  auto t = abrir_archivo(s, "~/t.csv", std::nullopt);
  // The working folder belongs to the whole process, so it is put back before the first ASSERT,
  // which returns from the test when it fails.
  std::filesystem::current_path(antes);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(columna(s, t->id, 0), (std::vector<std::string>{"de la carpeta"}));
}

}  // namespace
}  // namespace hk
