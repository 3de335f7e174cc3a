// The SQL texts of a comparison: the key macro, the row keys, the displayed key, the list of
// compared cells and the compared values. Names and values enter only through `comillas` and
// `literal_sql`, and every template is filled in one pass.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "unir/limpieza.h"

namespace hk {

// The batch that creates (or replaces) the temporary macro qm_clave, which writes a plain or
// comma-grouped decimal number in one form (no commas or "+", no trailing decimal zeros, "0"
// for "-0") and leaves any other key as it is.
std::string_view sql_macro_clave();

// The row key of one side: each key column cleaned and passed through qm_clave; NULL when any
// part is NULL, the parts joined by chr(31) otherwise.
std::string expresion_clave(const Limpieza& l, std::span<const std::string> columnas);

// The key shown for a changed cell, from the newer row (alias n): the values joined by " + ".
std::string expresion_key(std::span<const std::string> columnas);

// The list of the cells of one row pair whose compared values differ, each a struct
// {'f': newer name, 'i': the pair's position, 'x': older value, 'y': newer value}, NULL for the
// cells that do not differ (older columns under alias v, newer ones under alias n). The pairs
// are those from position `primera` of the whole list.
std::string lista_celdas(std::span<const std::pair<std::string, std::string>> pares, bool ignorar_espacios,
                         size_t primera = 0);

// A compared value: the struct member as text, trimmed and blank as NULL when `ignorar_espacios`.
std::string expresion_valor(bool ignorar_espacios, std::string_view miembro);

}  // namespace hk
