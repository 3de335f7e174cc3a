// Open tables for join tests: an all-text table filled from literal rows and registered in the
// session as an open file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "apoyo_sesion.h"
#include "base/sql_texto.h"
#include "unir/mapas_clave.h"

namespace hk {

inline void PrintTo(const Sugerencia& s, std::ostream* os) {
  *os << "{" << s.causa << ", " << s.explicacion << ", " << s.filas << "}";
}

}  // namespace hk

namespace hk::prueba {

using Celda = std::optional<std::string>;
using Filas = std::vector<std::vector<Celda>>;

inline void abrir_tabla(Sesion& s, const std::string& id, const std::string& nombre,
                        const std::vector<std::string>& columnas, const Filas& filas) {
  std::string def;
  for (size_t i = 0; i < columnas.size(); ++i) def += (i ? ", " : "") + comillas(columnas[i]) + " VARCHAR";
  ejecutar(s, "CREATE TABLE " + comillas(id) + " (" + def + ")");
  {
    auto a = engine_appender_create(s.conexion(), id);
    ASSERT_TRUE(a.ok()) << a.error();
    for (const auto& f : filas) ASSERT_TRUE(engine_appender_append_row(*a, f).ok());
    ASSERT_TRUE(engine_appender_flush(*a).ok());
  }
  s.abiertas.push_back(Tabla{id, nombre, "/datos/" + nombre, std::nullopt, columnas, filas.size()});
}

// A one-column table from a list of values.
inline void abrir_columna(Sesion& s, const std::string& id, const std::string& nombre, const std::string& columna,
                          const std::vector<Celda>& valores) {
  Filas f;
  for (const auto& v : valores) f.push_back({v});
  abrir_tabla(s, id, nombre, {columna}, f);
}

// Values that sit on the edges of the cleanups: dates, blanks of every kind, NULL words, case
// (with letters whose case mapping is special), zeros, grouped and scientific numbers, digits
// that are not ASCII, trailing ".0".
inline const std::vector<Celda>& valores_dificiles() {
  static const std::vector<Celda> v = {
      std::nullopt,
      "",
      " ",
      "\t",
      "\n",
      "  a ",
      "\xE3\x80\x80x",
      "x\xC2\xA0",
      "\xC2\xA0",
      "\xE3\x80\x80",
      "n/a",
      " NULL ",
      "-",
      "N/A ",
      "null",
      "Null",
      "nULL",
      "n/A",
      " - ",
      "\t-\t",
      "\xC2\xA0-",
      "--",
      "N/AA",
      "NUL",
      "abc",
      "ABC",
      "Abc",
      "\xC3\x9F",
      "\xC4\xB1",
      "\xC4\xB0",
      "\xCF\x82",
      "\xCE\xA3",
      "\xC7\x85",
      "\xC3\xA9t\xC3\xA9",
      "K123",
      " K7 ",
      "\tK7\n",
      "A007",
      "007",
      "000",
      "0",
      "0,123",
      "+0,123",
      "00.0",
      "0.5",
      " 007",
      "-007",
      "01",
      "1",
      "\xD9\xA0\xD9\xA1",
      "\xEF\xBC\x91\xEF\xBC\x92",
      "0\xD9\xA1",
      "1,234",
      "1,234.5",
      "12,34",
      "1.2E+09",
      "1e300",
      "-1e300",
      "1E5",
      "1e-5",
      "0e0",
      "1.0e5",
      "1.0E2",
      "12.0",
      "12.00",
      "12.50",
      ".0",
      "0.0",
      "x.0y",
      "1.0",
      "1/2/2024",
      " 1/2/2024",
      "\t1/2/2024",
      "\xC2\xA0"
      "1/2/2024",
      "1/2/26",
      "1/2/27",
      "1/2/99",
      "01/02/99",
      "13/01/2024",
      "5-Jan-5",
      "5-jan-24",
      "05-JAN-2024",
      "2024-01-05",
      "2024-01-05 10:30:00",
      "2024/01/05",
      "0005-01-05",
      "1/2/5",
      "12/31/1999",
      "31/12/1999",
      "1-2-2024",
      "2024-1-5",
      "1/2/2024x",
      "\xEF\xBC\x91/2/2024",
      "abc 1/2/2024",
      "20240105",
      "1/2/2024 ",
  };
  return v;
}

// Number of scratch tables of the join engine left in the database.
inline int64_t tablas_temporales(Sesion& s) {
  auto n =
      engine_query_row_i64(s.conexion(), "SELECT count(*) FROM duckdb_tables() WHERE starts_with(table_name, '__qm_')");
  return n.ok() ? *n : -1;
}

// Rows of `a` missing from `b` plus rows of `b` missing from `a`, counted with their repeats.
inline Resultado<int64_t> filas_distintas(Sesion& s, const std::string& a, const std::string& b) {
  return engine_query_row_i64(s.conexion(), "SELECT count(*) FROM ((SELECT * FROM " + comillas(a) +
                                                " EXCEPT ALL SELECT * FROM " + comillas(b) +
                                                ") UNION ALL (SELECT * FROM " + comillas(b) +
                                                " EXCEPT ALL SELECT * FROM " + comillas(a) + "))");
}

}  // namespace hk::prueba
