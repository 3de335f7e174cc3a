// Helpers of the workbook tests: fixture paths and a table read back whole.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "base/sql_texto.h"
#include "leer/cargar_hoja.h"

namespace hk::prueba {

using FilasTexto = std::vector<std::vector<std::optional<std::string>>>;

// Every row of a table in insertion order, each cell as text or NULL.
inline FilasTexto leer_tabla(Sesion& s, const std::string& id) {
  FilasTexto filas;
  auto st = engine_prepare(s.conexion(), "SELECT * FROM " + comillas(id) + " ORDER BY rowid");
  EXPECT_TRUE(st.ok()) << st.error();
  if (!st) return filas;
  auto c = engine_query(*st);
  EXPECT_TRUE(c.ok()) << c.error();
  if (!c) return filas;
  while (*engine_rows_next(*c)) {
    std::vector<std::optional<std::string>> f;
    for (uint64_t i = 0; i < c->columnas(); ++i) f.push_back(texto_de_celda(*c, i));
    filas.push_back(std::move(f));
  }
  return filas;
}

// A committed fixture's sheet loaded as "t1": what the loader answered and the table's rows.
struct Cargada {
  HojaCargada hoja;
  FilasTexto filas;
};

inline Cargada cargar(Sesion& s, const std::string& nombre, std::optional<std::string> hoja = std::nullopt) {
  auto r = cargar_hoja(s.conexion(), "t1", fixture(nombre), hoja);
  EXPECT_TRUE(r.ok()) << nombre << ": " << r.error();
  if (!r) return {};
  return {*r, leer_tabla(s, "t1")};
}

}  // namespace hk::prueba
