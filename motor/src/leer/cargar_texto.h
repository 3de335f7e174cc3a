// Loading delimited text files (csv, tsv, txt, tab) with the database's own CSV reader, with
// UTF-16 recognition and a windows-1252 fallback through a temporary UTF-8 copy.
#pragma once

#include <duckdb.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"

namespace hk {

Resultado<std::vector<std::string>> cargar_texto(duckdb_connection con, std::string_view id, const std::string& ruta);

// CREATE TABLE {id} AS SELECT * FROM read_csv({path}, all_varchar = true, …{extra}), skipping
// `saltar` blank lines before the header. The path is taken literally: glob characters in it
// are escaped and a leading ~ is not the home folder.
std::string sql_leer_csv(std::string_view id, std::string_view ruta, std::string_view codificacion, size_t saltar,
                         std::string_view extra);

// Creates and fills the table in one statement, retried once without the parallel reader for
// the reader's known failures. `fin_de_linea`, when given, is the line end the reader is told
// the file's lines use (spelt as by `FinesDeLinea::fin_unico`); else the reader detects it.
Resultado<void> leer_csv(duckdb_connection con, std::string_view id, std::string_view ruta, size_t saltar,
                         std::optional<std::string_view> fin_de_linea = std::nullopt);

// The table's column names in their order.
Resultado<std::vector<std::string>> columnas_tabla(duckdb_connection con, std::string_view id);

}  // namespace hk
