// The output columns of a join: the default list (every column of the chain, named uniquely
// ignoring case) and the SELECT list, names and sources of a list.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"
#include "unir/plan.h"

namespace hk {

// The file name without its last extension ("datos" stays, ".hidden" stays, ".." is whole).
std::string raiz_nombre(std::string_view nombre);

Resultado<std::vector<Salida>> salidas_por_defecto(const Sesion& s, const std::vector<std::string>& cadena);
std::vector<std::string> columnas_select(const std::vector<Salida>& salidas);
std::vector<std::string> nombres_de_salidas(const std::vector<Salida>& salidas);
std::vector<std::pair<std::string, std::string>> fuentes_de_salidas(const std::vector<Salida>& salidas);

// The first name of the list that repeats an earlier one ignoring case, if any.
std::optional<std::string> nombre_repetido(const std::vector<Salida>& salidas);

}  // namespace hk
