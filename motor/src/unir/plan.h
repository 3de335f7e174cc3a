// The records of a join plan: the steps, their key pairs, join kinds and output columns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "unir/limpieza.h"

namespace hk {

enum class TipoUnion { inner, left, right, full };

// The SQL words of a join kind.
std::string_view palabras_sql(TipoUnion t);

struct Clave {
  std::string izq;
  std::string der;
};

struct Paso {
  std::string contra;
  std::string tabla;
  TipoUnion tipo = TipoUnion::left;
  std::vector<Clave> claves;
  Limpieza limpieza;
};

// One output column of a join: the source table and column, and its name in the result.
struct Salida {
  std::string tabla;
  std::string columna;
  std::string nombre;

  bool operator==(const Salida&) const = default;
};

struct Plan {
  std::string base;
  std::vector<Paso> pasos;
  std::optional<std::vector<Salida>> columnas;
  bool permitir_grande = false;
};

}  // namespace hk
