/*
 * Turns a header row into column names and creates the table that holds them, with text columns
 * throughout. nombres_unicos cleans and trims each cell and makes the names differ even when case
 * is ignored; crear_tabla_texto quotes the names it gets but does not check them for repeats.
 */
#include "leer/tabla_texto.h"

#include <unordered_map>
#include <unordered_set>

#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "base/unicode.h"

namespace hk {

Fallo demasiadas_columnas(uint64_t n) {
  std::string d = std::to_string(n), con_comas;
  for (size_t i = 0; i < d.size(); ++i) {
    // A comma goes wherever a multiple of three digits is left: 16384 gets one at i = 2 and reads
    // "16,384".
    if (i > 0 && (d.size() - i) % 3 == 0) con_comas += ',';
    con_comas += d[i];
  }
  return fallo("This file has " + con_comas + " columns; Halvenkit Data opens files of up to 16,000 columns.");
}

std::string nombre_sin_nul(std::string_view texto) {
  std::string r;
  r.reserve(texto.size());
  for (char c : texto) {
    if (c == '\0') {
      // U+FFFD, the replacement character, in UTF-8.
      r += "\xEF\xBF\xBD";
    } else {
      r += c;
    }
  }
  return r;
}

std::vector<std::string> nombres_unicos(const std::vector<std::optional<std::string>>& celdas) {
  std::vector<std::string> nombres;
  nombres.reserve(celdas.size());
  std::unordered_set<std::string> tomados;
  // Per base name (lower case), the first number not tried yet: the ones before it are all
  // taken, and stay taken, so a name repeated many times is not searched from " (2)" again.
  std::unordered_map<std::string, uint64_t> siguiente;
  for (size_t p = 0; p < celdas.size(); ++p) {
    std::string base;
    if (celdas[p]) {
      const std::string sin_nul = nombre_sin_nul(*celdas[p]);
      base = std::string(recortar_blancos(sin_nul));
    }
    // Blank and missing cells are named by position, counted from 1.
    if (base.empty()) base = "Column " + std::to_string(p + 1);
    std::string clave = minusculas(base);
    std::string nombre = base;
    // "A", "a", "A" become "A", "a (2)", "A (3)". Numbered names are checked as well, since a
    // header may already hold "A (2)".
    if (tomados.count(clave)) {
      uint64_t& g = siguiente.try_emplace(clave, 2).first->second;
      for (;; ++g) {
        nombre = base + " (" + std::to_string(g) + ")";
        clave = minusculas(nombre);
        if (!tomados.count(clave)) break;
      }
      ++g;
    }
    tomados.insert(std::move(clave));
    nombres.push_back(std::move(nombre));
  }
  return nombres;
}

Resultado<void> crear_tabla_texto(duckdb_connection con, std::string_view tabla,
                                  const std::vector<std::string>& columnas) {
  std::string sql = "CREATE TABLE " + comillas(tabla) + " (";
  for (size_t i = 0; i < columnas.size(); ++i) {
    if (i) sql += ", ";
    sql += comillas(columnas[i]) + " VARCHAR";
  }
  sql += ")";
  return engine_execute_batch(con, sql);
}

}  // namespace hk
