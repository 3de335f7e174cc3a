#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "apoyo_archivos.h"
#include "leer/libro.h"

namespace hk {
namespace {

// A workbook whose 200 sheet entries all name one part. Once that part is measured, the file is
// overwritten with zeros: every other entry must answer from the first measure, not read the part again.
TEST(HojasRepetidas, UnaParteSeMideUnaVez) {
  prueba::CarpetaTemporal dir;
  const std::string ruta = dir.ruta("repetidas.xlsx");
  const std::string cmd =
      "/usr/bin/python3 - '" + ruta +
      "' <<'FIN'\n"
      "import sys, zipfile, openpyxl\n"
      "ruta = sys.argv[1]\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'S0'\n"
      "for r in range(1, 3001): ws.cell(r, 1, 'v%d-%d' % (r, r * 7919 % 104729))\n"
      "wb.save(ruta)\n"
      "z = zipfile.ZipFile(ruta); partes = {n: z.read(n) for n in z.namelist()}; z.close()\n"
      "ns = 'xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"'\n"
      "hojas = ''.join('<sheet %s name=\"S%d\" sheetId=\"%d\" r:id=\"rS%d\"/>' % (ns, i, i + 1, i) for i in "
      "range(200))\n"
      "w = partes['xl/workbook.xml'].decode()\n"
      "inicio = w.index('<sheets>'); fin = w.index('</sheets>')\n"
      "partes['xl/workbook.xml'] = (w[:inicio] + '<sheets>' + hojas + w[fin:]).encode()\n"
      "tipo = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet'\n"
      "rels = ''.join('<Relationship Type=\"%s\" Target=\"/xl/worksheets/sheet1.xml\" Id=\"rS%d\"/>' % (tipo, i) for i "
      "in range(200))\n"
      "r = partes['xl/_rels/workbook.xml.rels'].decode()\n"
      "partes['xl/_rels/workbook.xml.rels'] = r.replace('</Relationships>', rels + '</Relationships>').encode()\n"
      "with zipfile.ZipFile(ruta, 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for n, b in partes.items(): z.writestr(n, b)\n"
      "FIN";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto libro = abrir_libro(ruta, FormatoLibro::xlsx);
  ASSERT_TRUE(libro.ok()) << libro.error();
  ASSERT_EQ((*libro)->hojas().size(), 200u);
  auto primera = (*libro)->rango(0);
  ASSERT_TRUE(primera.ok()) << primera.error();
  EXPECT_EQ(primera->filas, 3000u);
  {
    // The same number of bytes, all zero: the part can no longer be inflated.
    const auto tam = std::filesystem::file_size(ruta);
    std::FILE* f = std::fopen(ruta.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    const std::string ceros(tam, '\0');
    ASSERT_EQ(std::fwrite(ceros.data(), 1, ceros.size(), f), ceros.size());
    std::fclose(f);
  }
  for (size_t i = 1; i < 200; ++i) {
    auto r = (*libro)->rango(i);
    ASSERT_TRUE(r.ok()) << i << ": " << r.error();
    EXPECT_EQ(r->filas, 3000u);
    EXPECT_EQ(r->columnas, 1u);
  }
}

}  // namespace
}  // namespace hk
