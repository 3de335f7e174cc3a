// Loading a dBASE table into an all-text table of the database.
#pragma once

#include <duckdb.h>

#include <string>
#include <string_view>
#include <vector>

#include "resultado.h"

namespace hk {

// Creates the table `id` with one VARCHAR column per field of the dBASE table at `ruta` and
// fills it with the records that are not deleted; answers the column names. On a failure the
// table may already exist: the caller drops it.
Resultado<std::vector<std::string>> leer_dbf(duckdb_connection con, std::string_view id, const std::string& ruta);

}  // namespace hk
