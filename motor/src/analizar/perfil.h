// The profile of a column: counts of empty, distinct and shaped values, its kind with an
// English description, the order of its day/month dates and a few examples.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// Fifteen shape counts over the non-empty trimmed values of a column.
struct FormasColumna {
  uint64_t enteros = 0;
  uint64_t ceros = 0;
  uint64_t decimales = 0;
  uint64_t decimal_cero = 0;
  uint64_t miles = 0;
  uint64_t cientifica = 0;
  uint64_t fecha_iso = 0;
  uint64_t fecha_us = 0;
  uint64_t fecha_otra = 0;
  uint64_t si_no = 0;
  uint64_t espacios = 0;
  uint64_t minusculas = 0;
  uint64_t mayusculas = 0;
  uint64_t dia_primero = 0;
  uint64_t mes_primero = 0;

  bool operator==(const FormasColumna&) const = default;
};

struct PerfilColumna {
  std::string nombre;
  std::string tipo;
  std::string descripcion;
  uint64_t total = 0;
  uint64_t vacias = 0;
  uint64_t distintos = 0;
  FormasColumna formas;
  std::optional<std::string> orden_fecha;
  std::vector<std::string> ejemplos;

  bool operator==(const PerfilColumna&) const = default;
};

struct PerfilTabla {
  std::string id;
  std::string nombre;
  uint64_t filas = 0;
  std::vector<PerfilColumna> columnas;
};

// The three day/month/year counts over the value expression `v`: values with the shape, those
// whose first number is above 12, those whose second number is above 12.
std::array<std::string, 3> conteos_dia_primero(std::string_view v);

// The date order from those three counts: "DMY", "MDY", "ambiguous", or none.
std::optional<std::string> orden_fecha_de(int64_t forma, int64_t primero_mayor, int64_t segundo_mayor);

// The aggregate query of one column's eighteen counts, and its example query.
std::string sql_perfil(std::string_view tabla, std::string_view columna);
std::string sql_ejemplos(std::string_view tabla, std::string_view columna);

// The eighteen aggregate items of one column's own query.
std::string sql_items_perfil(std::string_view columna);

// The aggregate query of a batch of columns of a table of `filas` rows: for each column in turn
// its distinct count and its other seventeen counts with its examples, the shapes taken from one
// native classification of each value. With `grupo`, one row for each value of that column, led
// by it, in its order (the distinct counts then taken in lists, whatever the row count).
std::string sql_perfil_lote(std::string_view tabla, const std::vector<std::string>& columnas, uint64_t filas,
                            std::string_view grupo = {});

// Profiles one column with its own two queries (the aggregate query and the example query).
Resultado<PerfilColumna> perfilar_columna_sola(const Sesion& s, std::string_view tabla, std::string_view columna,
                                               uint64_t total);

// Profiles several columns of a database table, a batch of columns per statement.
Resultado<std::vector<PerfilColumna>> perfilar_columnas(const Sesion& s, std::string_view tabla,
                                                        const std::vector<std::string>& columnas, uint64_t total);

// Profiles one column of a database table; `total` is the row count the figures rest on.
Resultado<PerfilColumna> perfilar_columna(const Sesion& s, std::string_view tabla, std::string_view columna,
                                          uint64_t total);

// Profiles every column of an open table or of a named table of work of the session (the
// join's result).
Resultado<PerfilTabla> perfilar_tabla(const Sesion& s, std::string_view id);

}  // namespace hk
