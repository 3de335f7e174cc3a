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
  std::string prefijo = "halvenkit-" + std::to_string(::getpid()) + "-";
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
    if (e.path().filename().string().rfind(prefijo, 0) == 0) ++n;
  return n;
}

VistaPrevia vista(Sesion& s, const std::string& id) {
  auto v = vista_previa(s, id, 100);
  EXPECT_TRUE(v.ok()) << v.error();
  return v.ok() ? *v : VistaPrevia{};
}

TEST(CargarTexto, ArchivosVacios) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  const std::string casos[] = {"", "\xEF\xBB\xBF\r\n\r\n", std::string("\0\0 \t\n", 5), utf16(" \r\n \r\n", true, true),
                               utf16("  \n\n", false, false) + std::string(8, ' ').substr(0, 0)};
  int i = 0;
  for (const auto& bytes : casos) {
    auto ruta = dir.escribir("vacio" + std::to_string(i++) + ".csv", bytes);
    auto r = abrir_archivo(s, ruta, std::nullopt);
    ASSERT_FALSE(r.ok()) << "case " << i;
    EXPECT_EQ(r.error(), "The file is empty.") << "case " << i;
  }
  EXPECT_EQ(s.siguiente, 1u);
  EXPECT_EQ(copias_de_este_proceso(), 0);
}

TEST(CargarTexto, EspaciosMasAllaDelSondeoVanAlLector) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto r = abrir_archivo(s, dir.escribir("blancos.csv", std::string(70000, ' ')), std::nullopt);
  // Not refused as empty: whatever the reader makes of it, it is its answer.
  if (!r.ok()) {
    EXPECT_NE(r.error(), "The file is empty.");
  }
}

TEST(CargarTexto, Utf16ConYSinMarcaIgualQueUtf8) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  std::string texto = "Name,City\r\nJos\xE9,M\xE1laga\r\nAnn,Oslo\r\n";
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
  EXPECT_EQ(v.filas[0][1], std::optional<std::string>("€\xC2\x81"));
  // A UTF-8 byte-order mark on a file that is not UTF-8 does not end up in the first name.
  auto b = abrir_archivo(s, dir.escribir("bom.csv", "\xEF\xBB\xBFId,Caf\xE9\n1,x\n"), std::nullopt);
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(b->columnas, (std::vector<std::string>{"Id", "Café"}));
  EXPECT_EQ(copias_de_este_proceso(), 0);
}

TEST(CargarTexto, SaltoDeLineaEntreComillasSeReintentaSinParalelo) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  std::string bytes = "id,nota\n";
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
  dir.escribir("data1.csv", "v\nfrom data1\n");
  auto ruta = dir.escribir("data[1].csv", "v\nfrom brackets\n");
  auto t = abrir_archivo(s, ruta, std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(vista(s, t->id).filas.at(0).at(0), std::optional<std::string>("from brackets"));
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
  EXPECT_NE(t->columnas[1], "x");
}

TEST(CargarTexto, SqlDelLector) {
  EXPECT_EQ(sql_leer_csv("t1", "C:\\data\\x.csv", "utf-8", ""),
            "CREATE TABLE \"t1\" AS SELECT * FROM read_csv('C:\\data\\x.csv', all_varchar = true, header = true, "
            "encoding = 'utf-8', null_padding = true)");
  EXPECT_EQ(sql_leer_csv("t2", "a'b[c].csv", "utf-8", ", parallel = false"),
            "CREATE TABLE \"t2\" AS SELECT * FROM read_csv('a''b[[]c].csv', all_varchar = true, header = true, "
            "encoding = 'utf-8', null_padding = true, parallel = false)");
}

}  // namespace
}  // namespace hk
