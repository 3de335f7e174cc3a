/*
 * Checks which output columns a join gets by default and how they are written in SQL.
 * salidas_por_defecto walks the chain of table ids and gives each column a name, marking clashes
 * with the file name's stem and then with a number, and columnas_select turns such a list into
 * quoted SELECT items.
 */
#include <gtest/gtest.h>

#include "unir/apoyo_union.h"
#include "unir/salidas.h"

namespace hk {
namespace {

using prueba::abrir_tabla;
using prueba::nueva_sesion;

std::vector<std::string> nombres(Sesion& s, const std::vector<std::string>& cadena) {
  auto r = salidas_por_defecto(s, cadena);
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? nombres_de_salidas(*r) : std::vector<std::string>{};
}

TEST(SalidasPorDefecto, ChoquesMarcadosConLaRaizDelArchivo) {
  Sesion s = nueva_sesion();
  abrir_tabla(s, "t1", "a.csv", {"ID", "Name"}, {});
  abrir_tabla(s, "t2", "b.csv", {"id", "Email"}, {});
  auto r = salidas_por_defecto(s, {"t1", "t2"});
  ASSERT_TRUE(r.ok());
  // Names clash regardless of case, and both sides get the mark, not just the later one.
  EXPECT_EQ(nombres_de_salidas(*r), (std::vector<std::string>{"ID (a)", "Name", "id (b)", "Email"}));
  EXPECT_EQ(fuentes_de_salidas(*r), (std::vector<std::pair<std::string, std::string>>{
                                        {"t1", "ID"}, {"t1", "Name"}, {"t2", "id"}, {"t2", "Email"}}));
  auto f = salidas_por_defecto(s, {"t1", "t7"});
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "No open file with id t7.");
}

TEST(SalidasPorDefecto, NumeroCuandoElNombreMarcadoTambienChoca) {
  Sesion s = nueva_sesion();
  // Only the record counts here (the database itself refuses two such columns).
  s.abiertas.push_back(Tabla{"t1", "a.csv", "/a.csv", std::nullopt, {"ID", "id"}, 0});
  // Both marked names are still equal apart from case, so the second also gets a number.
  EXPECT_EQ(nombres(s, {"t1"}), (std::vector<std::string>{"ID (a)", "id (a) 2"}));

  Sesion s2 = nueva_sesion();
  abrir_tabla(s2, "t1", "a.csv", {"Code"}, {});
  abrir_tabla(s2, "t2", "b.csv", {"Code", "Code (a)"}, {});
  // The third column clashes with no original name, so it gets no file mark. Its own name was
  // already given to the first column, hence the 2.
  EXPECT_EQ(nombres(s2, {"t1", "t2"}), (std::vector<std::string>{"Code (a)", "Code (b)", "Code (a) 2"}));
}

TEST(RaizNombre, Casos) {
  EXPECT_EQ(raiz_nombre("datos"), "datos");
  EXPECT_EQ(raiz_nombre("archive.tar.gz"), "archive.tar");
  // A leading dot does not start an extension, so the name stays whole.
  EXPECT_EQ(raiz_nombre(".hidden"), ".hidden");
  EXPECT_EQ(raiz_nombre(".."), "..");
  EXPECT_EQ(raiz_nombre("Ventas 2024.xlsx"), "Ventas 2024");
}

TEST(ColumnasSelect, ComillasDobladas) {
  std::vector<Salida> l{{"t1", "a\"b", "x\"y"}};
  EXPECT_EQ(columnas_select(l), (std::vector<std::string>{"\"t1\".\"a\"\"b\" AS \"x\"\"y\""}));
}

}  // namespace
}  // namespace hk
