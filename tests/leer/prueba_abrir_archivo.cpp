/*
 * Opens small files written to a temporary folder and checks what the session holds afterwards.
 * abrir_archivo loads a file into a table named t plus the session's next number and adds it to
 * s.abiertas; vista_previa then reads that table by its id and cerrar_tabla removes it. The number
 * moves on only when an opening succeeds and closing does not give it back, so the order of the
 * calls decides the ids expected here. Each test that opens files makes its own session, which is
 * why its first table is t1.
 */
#include <gtest/gtest.h>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "base/motor_sql.h"
#include "leer/abrir_archivo.h"
#include "leer/vista_previa.h"

namespace hk {
namespace {

using prueba::CarpetaTemporal;
using prueba::nueva_sesion;

TEST(AbrirArchivo, NumerosDeTablaYDosAperturasDelMismoArchivo) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto ruta = dir.escribir("Ventas.csv", "a,b\n1,2\n3,4\n");
  // A csv has no sheets, so the sheet name passed here is dropped and hoja comes back as nullopt.
  auto t1 = abrir_archivo(s, ruta, std::string("Hoja1"));
  ASSERT_TRUE(t1.ok()) << t1.error();
  EXPECT_EQ(t1->id, "t1");
  EXPECT_EQ(t1->nombre, "Ventas.csv");
  EXPECT_EQ(t1->ruta, ruta);
  EXPECT_EQ(t1->hoja, std::nullopt);
  // The first line names the columns, so three lines make two rows.
  EXPECT_EQ(t1->filas, 2u);
  // A failed opening leaves no table and does not use up the number.
  auto vacio = abrir_archivo(s, dir.escribir("vacio.csv", ""), std::nullopt);
  ASSERT_FALSE(vacio.ok());
  EXPECT_FALSE(contar_filas(s, "t2").ok());
  // Opening the same path again makes a second table instead of answering with t1.
  auto t2 = abrir_archivo(s, ruta, std::nullopt);
  ASSERT_TRUE(t2.ok()) << t2.error();
  EXPECT_EQ(t2->id, "t2");
  ASSERT_EQ(s.abiertas.size(), 2u);
  EXPECT_EQ(s.abiertas[1].id, "t2");
}

TEST(AbrirArchivo, ExtensionesYRutasQueNoSonArchivos) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  struct Caso {
    std::string nombre;
    std::string respuesta;  // empty: opens
  } casos[] = {
      {"DATA.CSV", ""},
      {"x.Tsv", ""},
      {"notes.md", "Quillmesh can't open .md files yet."},
      {"README", "Quillmesh can't open . files yet."},
      {".csv", "Quillmesh can't open . files yet."},
  };
  // The content is the same for each case, so the name alone decides. A name that only starts with
  // a dot has no extension, which leaves the gap before "files" in the message.
  for (const auto& c : casos) {
    auto r = abrir_archivo(s, dir.escribir(c.nombre, "a\n1\n"), std::nullopt);
    if (c.respuesta.empty()) {
      EXPECT_TRUE(r.ok()) << c.nombre << ": " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.nombre;
      EXPECT_EQ(r.error(), c.respuesta);
    }
  }
  // A folder is answered like a missing file, even with a supported extension.
  std::filesystem::create_directories(dir.ruta() / "carpeta.csv");
  auto carpeta = (dir.ruta() / "carpeta.csv").string();
  EXPECT_EQ(abrir_archivo(s, carpeta, std::nullopt).error(), "Can't find the file " + carpeta + ".");
  // Missing and of an unsupported kind at once: the missing file is what gets reported.
  auto falta = (dir.ruta() / "falta.md").string();
  EXPECT_EQ(abrir_archivo(s, falta, std::nullopt).error(), "Can't find the file " + falta + ".");
}

TEST(AbrirArchivo, TablaDbaseConExtensionEnMayusculas) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto ruta = (dir.ruta() / "CIUDADES.DBF").string();
  std::filesystem::copy_file(std::string(HK_DIR_PRUEBAS) + "/leer/fixtures/cp866.dbf", ruta);
  auto t = abrir_archivo(s, ruta, std::string("ignored"));
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->columnas, (std::vector<std::string>{"CITY", "N"}));
  EXPECT_EQ(t->hoja, std::nullopt);
  EXPECT_EQ(t->filas, 2u);
  // A broken table leaves nothing behind and keeps the number.
  auto roto = abrir_archivo(s, dir.escribir("roto.dbf", std::string("\x03\x7c\x01\x01", 4)), std::nullopt);
  ASSERT_FALSE(roto.ok());
  EXPECT_FALSE(contar_filas(s, "t2").ok());
  // One table was opened, so the next number is still 2 after the failure.
  EXPECT_EQ(s.siguiente, 2u);
}

TEST(AbrirArchivo, ComponentesDeRuta) {
  EXPECT_EQ(ultimo_componente("/data/Ventas.csv"), "Ventas.csv");
  EXPECT_EQ(ultimo_componente("/data/dir/"), "dir");
  // A path that ends in .. or is just the root names no file, and the answer is an empty string.
  EXPECT_EQ(ultimo_componente("/data/.."), "");
  EXPECT_EQ(ultimo_componente("/"), "");
  EXPECT_EQ(extension_de("/x/Report.XLSX"), std::optional<std::string>("xlsx"));
  EXPECT_EQ(extension_de("/x/.csv"), std::nullopt);
  // Only what follows the last dot counts, and lower-casing reaches letters beyond ASCII.
  EXPECT_EQ(extension_de("/x/a.b.ÉTÉ"), std::optional<std::string>("été"));
}

TEST(VistaYCerrar, LimitesNulosYIdsAceptados) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto t = abrir_archivo(s, dir.escribir("a.csv", "a,b\n1,\n2,x\n3,y\n"), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
  // A limit of zero still answers the column names and the full count of rows.
  auto cero = vista_previa(s, "t1", 0);
  ASSERT_TRUE(cero.ok());
  EXPECT_EQ(cero->columnas, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(cero->filas.empty());
  EXPECT_EQ(cero->total, 3u);
  auto todo = vista_previa(s, "t1", 10);
  ASSERT_TRUE(todo.ok());
  ASSERT_EQ(todo->filas.size(), 3u);
  // The empty field after "1," is loaded as NULL, while the empty string in cmp_nuevas below stays
  // an empty string.
  EXPECT_EQ(todo->filas[0][1], std::nullopt);
  EXPECT_EQ(vista_previa(s, "T1", 10).error(), "No open file with id T1.");
  EXPECT_FALSE(vista_previa(s, "resultado", 10).ok());
  // This table is made in SQL and never enters s.abiertas, yet its name is accepted as an id.
  prueba::ejecutar(s, "CREATE TABLE cmp_nuevas AS SELECT '' AS k");
  auto cmp = vista_previa(s, "cmp_nuevas", 10);
  ASSERT_TRUE(cmp.ok()) << cmp.error();
  EXPECT_EQ(cmp->filas.at(0).at(0), std::optional<std::string>(""));
}

TEST(VistaYCerrar, CerrarConservaElOrdenYNoDevuelveElNumero) {
  CarpetaTemporal dir;
  Sesion s = nueva_sesion();
  auto ruta = dir.escribir("a.csv", "a\n1\n");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(abrir_archivo(s, ruta, std::nullopt).ok());
  EXPECT_EQ(cerrar_tabla(s, "resultado").error(), "No open file with id resultado.");
  // Closing the middle one of three shows that the others keep their order.
  ASSERT_TRUE(cerrar_tabla(s, "t2").ok());
  ASSERT_EQ(s.abiertas.size(), 2u);
  EXPECT_EQ(s.abiertas[0].id, "t1");
  EXPECT_EQ(s.abiertas[1].id, "t3");
  EXPECT_FALSE(contar_filas(s, "t2").ok());
  EXPECT_EQ(abrir_archivo(s, ruta, std::nullopt)->id, "t4");
}

}  // namespace
}  // namespace hk
