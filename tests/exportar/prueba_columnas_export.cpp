/*
 * Checks how a list of columns with actions becomes the select list of an export, and what its
 * preview shows. A list passes through seleccion_exportar, which validates it and answers SQL
 * text, or through previa_mascara, which also answers sample rows and a total. Both must refuse
 * the same lists with the same messages. The tests share a session where SetUp opens a two-row
 * table.
 */
#include <gtest/gtest.h>

#include "apoyo_exportar.h"
#include "exportar/columnas_export.h"

namespace hk {
namespace {

using prueba::abrir_tabla;

class ColumnasExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The values serve the actions: an age with spaces around it, one above 90, and a NULL zip.
    abrir_tabla(s, "t1",
                "SELECT * FROM (VALUES ('Ann', '02134', ' 45 '), ('Bob', NULL, '95')) v(\"Name\", \"Zip\", \"Age\")");
  }
  Sesion s = prueba::nueva_sesion();
};

TEST_F(ColumnasExport, RechazosEnSuOrden) {
  struct Caso {
    std::string origen;
    std::vector<ColumnaExport> columnas;
    std::string error;
  };
  // The cases fix the order of the checks. Removed columns are dropped first, so a list with
  // nothing else counts as empty, even for an unknown table. Then come the source, the field,
  // matched with exact case, and the new name. Names are compared trimmed and without case,
  // accents included: "Age" and "age " clash, and the message shows the second one trimmed.
  const std::vector<Caso> casos = {
      {"t9", {}, "Choose at least one field to export."},
      {"t9", {{"Name", "N", Accion::remove}}, "Choose at least one field to export."},
      {"t9", {{"Name", "N", Accion::keep}}, "No open file with id t9."},
      {"t1", {{"Nombre", "N", Accion::keep}}, "The field “Nombre” is not in the data anymore. Refresh and retry."},
      {"t1", {{"name", "N", Accion::keep}}, "The field “name” is not in the data anymore. Refresh and retry."},
      {"t1", {{"Name", " \t ", Accion::mask}}, "The field “Name” needs a name."},
      {"t1",
       {{"Name", "Age", Accion::keep}, {"Age", "age ", Accion::keep}},
       "Two fields are named “age”. Give each one a different name."},
      {"t1",
       {{"Name", "ÉCOLE", Accion::keep}, {"Age", "école", Accion::keep}},
       "Two fields are named “école”. Give each one a different name."},
      // The first failing entry ends the list.
      {"t1", {{"Name", "", Accion::keep}, {"Gone", "G", Accion::keep}}, "The field “Name” needs a name."},
  };
  for (const auto& c : casos) {
    auto r = seleccion_exportar(s, c.origen, c.columnas);
    ASSERT_FALSE(r.ok()) << c.error;
    EXPECT_EQ(r.error(), c.error);
    auto v = previa_mascara(s, c.origen, c.columnas);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error(), c.error);
  }
}

TEST_F(ColumnasExport, RemoveNoEntraEnLasComprobaciones) {
  // Kept, the first entry would fail for its missing field, and the third because "name" clashes
  // with "Name".
  auto r = seleccion_exportar(
      s, "t1", {{"Gone", "", Accion::remove}, {"Name", "Name", Accion::keep}, {"Age", "name", Accion::remove}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->texto, "CAST(\"Name\" AS VARCHAR) AS \"Name\"");
  EXPECT_FALSE(r->usa_sal);
}

TEST_F(ColumnasExport, PreviaConRenombresYDobles) {
  // One field may appear twice as long as the new names differ.
  auto v = previa_mascara(s, "t1",
                          {{"Name", "  First ", Accion::keep},
                           {"Name", "Co\"de", Accion::code},
                           {"Zip", "Zip", Accion::zip3},
                           {"Age", "Age", Accion::age90}});
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->columnas, (std::vector<std::string>{"First", "Co\"de", "Zip", "Age"}));
  EXPECT_EQ(v->total, 2u);
  ASSERT_EQ(v->filas.size(), 2u);
  EXPECT_EQ(v->filas[0][0], "Ann");
  // Asserted first, because the next line dereferences the value.
  ASSERT_TRUE(v->filas[0][1].has_value());
  EXPECT_EQ(v->filas[0][1]->substr(0, 3), "ID-");
  EXPECT_EQ(v->filas[0][2], "021");
  EXPECT_EQ(v->filas[0][3], "45");
  EXPECT_EQ(v->filas[1][2], std::nullopt);
  EXPECT_EQ(v->filas[1][3], "90+");
}

TEST_F(ColumnasExport, PreviaDeTresFilasComoMucho) {
  abrir_tabla(s, "t2", "SELECT i::VARCHAR AS n FROM range(10) r(i)");
  abrir_tabla(s, "vacia", "SELECT 'x' AS n WHERE false");
  auto v = previa_mascara(s, "t2", {{"n", "n", Accion::keep}});
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->filas.size(), 3u);
  // The total counts the whole table, not the three rows shown.
  EXPECT_EQ(v->total, 10u);
  auto w = previa_mascara(s, "vacia", {{"n", "n", Accion::mask}});
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_TRUE(w->filas.empty());
  EXPECT_EQ(w->total, 0u);
  // "resultado" and the comparison tables are sources too.
  prueba::ejecutar(s, "CREATE TABLE resultado AS SELECT 'x' AS a; CREATE TABLE cmp_nuevas AS SELECT 'y' AS a");
  EXPECT_TRUE(previa_mascara(s, "resultado", {{"a", "a", Accion::keep}}).ok());
  EXPECT_TRUE(previa_mascara(s, "cmp_nuevas", {{"a", "a", Accion::keep}}).ok());
}

TEST_F(ColumnasExport, NombresQueParecenPlantillas) {
  // If names were pasted into a template that is filled in afterwards, "{1}" or "$T" would be
  // replaced by something else. They must survive both as fields and as new names.
  abrir_tabla(s, "t3", "SELECT '02134' AS \"{1}\", '1984' AS \"$T\", '99' AS \"{}\"");
  auto v =
      previa_mascara(s, "t3", {{"{1}", "{0}", Accion::zip3}, {"$T", "$P", Accion::year}, {"{}", "{}", Accion::age90}});
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->columnas, (std::vector<std::string>{"{0}", "$P", "{}"}));
  EXPECT_EQ(v->filas.at(0), (std::vector<std::optional<std::string>>{"021", "1984", "90+"}));
}

}  // namespace
}  // namespace hk
