/*
 * Checks that text which the workbook format would read as an escape survives an export. The
 * format writes a character as _xHHHH_, so a NUL has to be encoded, and text that already looks
 * like an escape has its first underscore encoded as _x005F_. The escaping function is tested
 * alone, then the same two values go from an .xls and a CSV through loading, preview and export.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "apoyo_exportar.h"
#include "exportar/exportar.h"
#include "exportar/texto_xlsx.h"
#include "leer/abrir_archivo.h"
#include "leer/vista_previa.h"

namespace hk {
namespace {

// An escape needs four hex digits, in either case, and a closing underscore: _x004_ and _x0041
// fall short and stay unchanged. In __x0041__ only the second underscore opens an escape, so the
// first is left as it is.
TEST(TextoXlsx, EscapesDelFormato) {
  struct Caso {
    std::string entrada, salida;
  } casos[] = {
      {"plain", "plain"},
      {std::string("x\0y", 3), "x_x0000_y"},
      {"_x0041_", "_x005F_x0041_"},
      {"a_X00fF_b", "a_x005F_X00fF_b"},
      {"_x004_", "_x004_"},
      {"_x0041", "_x0041"},
      {"__x0041__", "__x005F_x0041__"},
      {"_x005F_", "_x005F_x005F_"},
  };
  for (const auto& c : casos) {
    std::string r;
    escapar_texto_xlsx(c.entrada, r);
    EXPECT_EQ(r, c.salida) << c.entrada;
  }
}

// The first sheet's XML of an xlsx file.
std::string xml_de_hoja(const std::string& ruta) {
  // The raw XML is read because a workbook reader could decode the escapes under test. The path
  // sits in single quotes, so it must not contain one.
  std::string cmd =
      "/usr/bin/python3 -c \"import sys,zipfile; "
      "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())\" '" +
      ruta + "'";
  return prueba::ejecutar_orden(cmd).texto;
}

// A NUL inside a workbook's cell loads as it does from a CSV file, and both travel whole to
// an exported workbook, where a literal escape is kept literal.
TEST(TextoXlsx, NulDeUnLibroYDeUnCsvLleganEnteros) {
  Sesion s = prueba::nueva_sesion();
  prueba::CarpetaTemporal dir;
  const std::string xls = dir / "nul.xls";
  std::string cmd =
      "/usr/bin/python3 -c \"import sys,xlwt; wb=xlwt.Workbook(); ws=wb.add_sheet('S'); "
      "ws.write(0,0,'v'); ws.write(1,0,'x\\x00y'); ws.write(2,0,'_x0041_'); wb.save(sys.argv[1])\" '" +
      xls + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // The length is given because the literal holds a NUL: 2 + 4 + 8 = 14 bytes.
  prueba::escribir_archivo(dir / "nul.csv", std::string("v\nx\0y\n_x0041_\n", 14));
  for (std::string origen : {xls, dir / "nul.csv"}) {
    auto t = abrir_archivo(s, origen, std::nullopt);
    ASSERT_TRUE(t.ok()) << origen << ": " << t.error();
    auto v = vista_previa(s, t->id, 10);
    ASSERT_TRUE(v.ok()) << v.error();
    ASSERT_EQ(v->filas.size(), 2u);
    EXPECT_EQ(v->filas[0][0], std::optional<std::string>(std::string("x\0y", 3))) << origen;
    EXPECT_EQ(v->filas[1][0], std::optional<std::string>("_x0041_")) << origen;
    const std::string salida = dir / (t->id + ".xlsx");
    auto r = exportar_origen(s, PeticionExport{salida, std::nullopt, t->id}, {});
    ASSERT_TRUE(r.ok()) << r.error();
    auto xml = xml_de_hoja(salida);
    // The angle brackets pin the whole cell text, so an escape applied twice would not match.
    EXPECT_NE(xml.find(">x_x0000_y<"), std::string::npos) << xml;
    EXPECT_NE(xml.find(">_x005F_x0041_<"), std::string::npos) << xml;
  }
}

}  // namespace
}  // namespace hk
