// What the tests of tables of many columns share: how many columns make a wide table (fewer
// under the sanitizers, where each column's statement text costs far more), the tables the
// database holds, and whether the engine still opens and previews a small file.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "leer/abrir_archivo.h"
#include "leer/vista_previa.h"

namespace hk::prueba {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr size_t kColumnasAnchas = 240;
#else
inline constexpr size_t kColumnasAnchas = 2000;
#endif

// The names of every table and view of the database, sorted.
inline std::vector<std::string> tablas_de(Sesion& s) {
  std::vector<std::string> r;
  auto st = engine_prepare(s.conexion(), "SELECT table_name FROM information_schema.tables ORDER BY table_name");
  EXPECT_TRUE(st.ok());
  if (!st) return r;
  auto c = engine_query(*st);
  EXPECT_TRUE(c.ok());
  if (!c) return r;
  while (engine_rows_next(*c).valor()) r.push_back(*texto_de_celda(*c, 0));
  return r;
}

// Opens a small CSV file and previews it, as the page does after any failure.
inline void abre_y_muestra_un_archivo(Sesion& s) {
  CarpetaTemporal d;
  auto t = abrir_archivo(s, d.escribir("chico.csv", "a,b\n1,x\n2,y\n"), std::nullopt);
  ASSERT_TRUE(t.ok()) << t.error();
  auto v = vista_previa(s, t->id, 100);
  ASSERT_TRUE(v.ok()) << v.error();
  EXPECT_EQ(v->columnas, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(v->filas.size(), 2u);
}

}  // namespace hk::prueba
