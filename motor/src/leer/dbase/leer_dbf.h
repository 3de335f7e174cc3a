// Loading a dBASE table into an all-text table of the database.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"

namespace hk {

// Creates the table `id` with one VARCHAR column per field of the dBASE table at `ruta` and
// fills it with the records that are not deleted; answers the column names. On a failure the
// table may already exist: the caller drops it.
// `limite`: what the rows may cost in all (text, and a fixed amount per cell) before the load
// is refused as one that expands without bound; by default the allowance for the sizes of the
// table and its memo file.
Resultado<std::vector<std::string>> leer_dbf(duckdb_connection con, std::string_view id, const std::string& ruta,
                                             std::optional<uint64_t> limite = std::nullopt);

}  // namespace hk
