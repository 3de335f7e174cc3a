// The all-text table shared by the workbook and dBASE loaders: unique column names and the
// CREATE TABLE of VARCHAR columns.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"

namespace hk {

// The most columns a table may have: the database's hash join, which previews and joins use,
// fails on rows much wider than this.
inline constexpr size_t kMaxColumnas = 16000;

// "This file has {n} columns; Halvenkit Data opens files of up to 16,000 columns."
Fallo demasiadas_columnas(uint64_t n);

// A header cell's text as a column name: every NUL character becomes U+FFFD, since no
// statement can hold a NUL and every tool names columns in its statements.
std::string nombre_sin_nul(std::string_view texto);

// Column names from header cells: NUL characters replaced as above, trimmed, "Column {p}" for
// a blank one, made unique ignoring case with " (2)", " (3)", … added to the base name.
std::vector<std::string> nombres_unicos(const std::vector<std::optional<std::string>>& celdas);

// CREATE TABLE {tabla} ({col} VARCHAR, …).
Resultado<void> crear_tabla_texto(duckdb_connection con, std::string_view tabla,
                                  const std::vector<std::string>& columnas);

}  // namespace hk
