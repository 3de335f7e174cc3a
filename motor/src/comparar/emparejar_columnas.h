// Which column of the newer version of a table is which column of the older one: the same
// name first, then the same name written differently («Sq Ft», «SqFt», «sq_ft»).
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace hk {

struct EmparejamientoColumnas {
  std::vector<std::pair<std::string, std::string>> pares;  // (older name, newer name), older order
  std::vector<std::string> solo_viejo;                     // older columns without a partner
  std::vector<std::string> solo_nuevo;                     // newer columns not taken
  std::vector<std::string> ambiguas;                       // older names matched, but not one to one
};

// The name lower-cased (full Unicode) keeping only letters and digits (Unicode alphabetic or
// numeric characters).
std::string normalizar_nombre_columna(std::string_view nombre);

// The names that are not key columns (exact match), in table order.
std::vector<std::string> columnas_sin_clave(std::span<const std::string> columnas, std::span<const std::string> claves);

// Pairs the older non-key columns with the newer ones.
EmparejamientoColumnas emparejar_columnas(std::span<const std::string> viejas, std::span<const std::string> nuevas);

}  // namespace hk
