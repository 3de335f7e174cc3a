/*
 * Pins the limit on columns where a table can pass it: opening a CSV, opening a workbook, and
 * joining two tables that are each within it. A refusal must name the width found and leave no
 * table open, while a table exactly at the limit must open and preview. Naming is tested at a
 * similar width, with thousands of equal headers.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "leer/abrir_archivo.h"
#include "leer/tabla_texto.h"
#include "leer/vista_previa.h"
#include "unir/apoyo_union.h"
#include "unir/union.h"

namespace hk {
namespace {

using prueba::CarpetaTemporal;

// One header line and one row; csv_ancho(3) gives "c0,c1,c2" and "v,v,v".
std::string csv_ancho(size_t columnas) {
  std::string cab, fila;
  for (size_t i = 0; i < columnas; ++i) {
    cab += (i ? ",c" : "c") + std::to_string(i);
    fila += i ? ",v" : "v";
  }
  return cab + "\n" + fila + "\n";
}

// Names are compared without regard to case but keep their own spelling. The first cell already
// holds "x (3)", so the third x skips to "x (4)", and from there cell k gets the number k + 1. The
// empty cell at the end is named after its position, counted from 1.
TEST(TablasAnchas, NombresRepetidosMuchasVeces) {
  std::vector<std::optional<std::string>> celdas{std::string("x (3)")};
  for (int i = 0; i < 20000; ++i) celdas.push_back(std::string(i % 2 ? "X" : "x"));
  celdas.push_back(std::nullopt);
  auto n = nombres_unicos(celdas);
  ASSERT_EQ(n.size(), celdas.size());
  EXPECT_EQ(n[0], "x (3)");
  EXPECT_EQ(n[1], "x");
  EXPECT_EQ(n[2], "X (2)");
  EXPECT_EQ(n[3], "x (4)");
  EXPECT_EQ(n[4], "X (5)");
  EXPECT_EQ(n[20000], "X (20001)");
  EXPECT_EQ(n.back(), "Column 20002");
}

// A table too wide for the database's joins is refused when it is opened, with nothing left
// behind; one within the limit previews.
TEST(TablasAnchas, DemasiadasColumnasSeRechazan) {
  CarpetaTemporal dir;
  Sesion s = prueba::nueva_sesion();
  auto r = abrir_archivo(s, dir.escribir("ancho.csv", csv_ancho(16384)), std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "This file has 16,384 columns; Halvenkit Data opens files of up to 16,000 columns.");
  EXPECT_TRUE(s.abiertas.empty());
  // A workbook with one stray cell in the last column.
  const std::string xlsx = dir.ruta("suelta.xlsx");
  // XFD is column 16,384, so three filled cells are enough to make the sheet too wide: the
  // position of the last cell counts, not the number of cells.
  std::string cmd =
      "/usr/bin/python3 -c \"import sys,openpyxl; wb=openpyxl.Workbook(); ws=wb.active; "
      "ws['A1']='a'; ws['A2']='1'; ws['XFD3']='z'; wb.save(sys.argv[1])\" '" +
      xlsx + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto h = abrir_archivo(s, xlsx, std::nullopt);
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error(), "This file has 16,384 columns; Halvenkit Data opens files of up to 16,000 columns.");

  auto t = abrir_archivo(s, dir.escribir("limite.csv", csv_ancho(kMaxColumnas)), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
  // The first id is still free, so the two refused files did not use one up.
  EXPECT_EQ(t->id, "t1");
  auto v = vista_previa(s, t->id, 1000);
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->columnas.size(), kMaxColumnas);
}

TEST(TablasAnchas, UnionDemasiadoAnchaSeRechaza) {
  Sesion s = prueba::nueva_sesion();
  std::vector<std::string> cols{"id"};
  prueba::Filas filas{{std::string("1")}};
  // With "id" each table has 8,002 columns, within the limit alone. The join counts both sides in
  // full, key included, which makes 16,004.
  for (int i = 0; i < 8001; ++i) {
    cols.push_back("c" + std::to_string(i));
    filas[0].push_back(std::string("v"));
  }
  prueba::abrir_tabla(s, "t1", "a.csv", cols, filas);
  prueba::abrir_tabla(s, "t2", "b.csv", cols, filas);
  Plan plan{"t1", {Paso{"t1", "t2", TipoUnion::left, {{"id", "id"}}, {}}}, {}, false};
  auto r = unir_plan(s, plan, false);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "This join would have 16,004 columns; a result can have up to 16,000. Choose fewer columns.");
}

}  // namespace
}  // namespace hk
