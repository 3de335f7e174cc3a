// The sample query of one column: twenty-one figures over at most 200,000 sampled values
// that tell how many look like identifiers, dates, ages, names or free text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// Counts over the sampled values that are neither null, empty after trimming, nor a null word.
struct ConteosPhi {
  uint64_t total = 0;
  uint64_t distintos = 0;
  uint64_t ssn = 0;
  uint64_t nueve_digitos = 0;
  uint64_t email = 0;
  uint64_t tel_us = 0;
  uint64_t tel_10 = 0;
  uint64_t tel_general = 0;
  uint64_t url_ip = 0;
  uint64_t zip = 0;
  uint64_t fecha = 0;
  uint64_t serial_excel = 0;
  uint64_t edad = 0;
  uint64_t nombre_palabra = 0;
  uint64_t nombre_varias = 0;
  uint64_t ssn_en_texto = 0;
  uint64_t tel_en_texto = 0;
  uint64_t email_en_texto = 0;
  uint64_t nombre_tras_pista = 0;
  uint64_t tres_palabras = 0;
  double largo_medio = 0;

  bool operator==(const ConteosPhi&) const = default;
};

// The values that count as empty when their lower-case form equals one of them.
// clang-format off
inline constexpr std::array<std::string_view, 37> PALABRAS_NULAS{
    "unknown", "unk", "tbd", "tba", "n/a", "na", "n.a.", "null", "none", "nil", "nan", "-", "--", "---", "?",
    "??", "pending", "not available", "not applicable", "no data", "missing", "#n/a", "desconocido",
    "desconocida", "no aplica", "nd", "n/d", "s/d", "sin dato", "sin datos", "ninguno", "ninguna",
    "pendiente", "x", "xx", "xxx", "0000-00-00"};
// clang-format on

// The query over column `columna` of database table `tabla` (both quoted here).
std::string sql_muestra_phi(std::string_view tabla, std::string_view columna);

// The same counts over the same sample, each pattern's test run only on the values that the
// native prefilter (phi/patrones_nativos.h) lets through. It gives what sql_muestra_phi gives.
std::string sql_conteos_phi(std::string_view tabla, std::string_view columna);

// The sample's rows are the same whatever column is read from them, so they can be drawn once:
// the statement that keeps the row ids of the sample of `tabla` in a new table `filas`, and the
// counts of one column over those rows (the same counts as the two queries above).
std::string sql_filas_muestra_phi(std::string_view tabla, std::string_view filas);
std::string sql_conteos_phi_en_filas(std::string_view tabla, std::string_view columna, std::string_view filas);

// The counts of several columns over the rows kept in `filas`, in one statement that reads the
// sampled rows once: the twenty-one items of each column in turn, the same as
// sql_conteos_phi_en_filas gives for that column.
std::string sql_conteos_phi_lote(std::string_view tabla, const std::vector<std::string>& columnas,
                                 std::string_view filas);

// The same counts of several columns over the rows kept in `filas`, with the columns' values
// read as one column of values: one row per column that has a counted value, its position in
// `columnas` first and then its twenty-one items. A column without such a value has no row (its
// counts are all 0). The statement's size and its tests do not grow with the columns' number,
// which suits a sample of few rows from a table of many columns.
std::string sql_conteos_phi_por_columna(std::string_view tabla, const std::vector<std::string>& columnas,
                                        std::string_view filas);

// Runs a query of one of the one-column forms above and reads its row; a null or negative count
// reads as 0.
Resultado<ConteosPhi> leer_conteos_phi(duckdb_connection con, const std::string& sql);

// Runs an sql_conteos_phi_lote query of `columnas` columns and reads the counts of each.
Resultado<std::vector<ConteosPhi>> leer_conteos_phi_lote(duckdb_connection con, const std::string& sql,
                                                         size_t columnas);

// Runs an sql_conteos_phi_por_columna query of `columnas` columns and reads the counts of each.
Resultado<std::vector<ConteosPhi>> leer_conteos_phi_por_columna(duckdb_connection con, const std::string& sql,
                                                                size_t columnas);

// Runs sql_conteos_phi on a connection.
Resultado<ConteosPhi> contar_muestra_phi(duckdb_connection con, std::string_view tabla, std::string_view columna);
inline Resultado<ConteosPhi> contar_muestra_phi(const Sesion& s, std::string_view tabla, std::string_view columna) {
  return contar_muestra_phi(s.conexion(), tabla, columna);
}

}  // namespace hk
