// Reading small query answers: the first row, as a cursor or as whole numbers, or the first
// cell of every row.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/motor_sql.h"
#include "base/resultado.h"

namespace hk {

// Runs a query that takes no parameters and stands on its first row: the cursor there, or
// nothing when the query answered no row.
Resultado<std::optional<Cursor>> primera_fila(duckdb_connection con, std::string_view sql);
// The first `cuantos` cells of the first row as whole numbers (NULL, or no row, as 0).
Resultado<std::vector<int64_t>> consultar_enteros(duckdb_connection con, std::string_view sql, size_t cuantos);
// The first cell of every row as text.
Resultado<std::vector<std::string>> leer_textos(duckdb_connection con, std::string_view sql);

}  // namespace hk
