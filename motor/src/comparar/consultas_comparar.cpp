/*
 * Builds the SQL text that compares two versions of a table and runs none of it. The row key wraps
 * its cleaned columns in qm_clave, so the macro's batch has to run on the connection before a
 * query that uses the key. The list of cells expects the older row under alias v and the newer one
 * under n.
 */
#include "comparar/consultas_comparar.h"

#include "base/plantilla_sql.h"
#include "base/sql_texto.h"
#include "unir/expresion_limpieza.h"

namespace hk {

// Trailing zeros are cut only from a key with a point, since cutting them from 100 would leave 1.
// So 1,234.50 becomes 1234.5 and 10.00 becomes 10, while 007 does not match the pattern and stays
// as it is.
std::string_view sql_macro_clave() {
  // The number's text is computed without a subquery, so the macro costs a few expressions
  // per key rather than a correlated query.
  static constexpr std::string_view kMacro =
      "\n"
      "CREATE OR REPLACE TEMP MACRO qm_clave(k) AS (CASE\n"
      "  WHEN regexp_full_match(k, '[-+]?(\\d{1,3}(,\\d{3})+|0|[1-9]\\d*)(\\.\\d+)?')\n"
      "    THEN regexp_replace(CASE WHEN contains(k, '.')\n"
      "           THEN rtrim(rtrim(replace(replace(k, ',', ''), '+', ''), '0'), '.')\n"
      "           ELSE replace(replace(k, ',', ''), '+', '') END, '^-0$', '0')\n"
      "  ELSE k\n"
      "END);\n";
  return kMacro;
}

std::string expresion_clave(const Limpieza& l, std::span<const std::string> columnas) {
  std::vector<std::string> partes;
  for (const auto& c : columnas)
    partes.push_back(rellenar("qm_clave({})", {expresion_limpieza(l, comillas(c), false)}));
  if (partes.size() == 1) return partes[0];
  std::string nulos, unidas;
  // Without a separator the parts (a, bc) and (ab, c) would give the same key.
  for (size_t i = 0; i < partes.size(); ++i) {
    nulos += (i ? " OR " : "") + partes[i] + " IS NULL";
    unidas += (i ? " || chr(31) || " : "") + partes[i];
  }
  return rellenar("CASE WHEN {} THEN NULL ELSE {} END", {nulos, unidas});
}

std::string expresion_key(std::span<const std::string> columnas) {
  // A single NULL key stays NULL here, while below a NULL part shows as empty text: 7 and NULL
  // give "7 + ".
  if (columnas.size() == 1) return rellenar("CAST(n.{} AS VARCHAR)", {comillas(columnas[0])});
  std::string r;
  for (size_t i = 0; i < columnas.size(); ++i)
    r += (i ? " || ' + ' || " : "") + rellenar("coalesce(CAST(n.{} AS VARCHAR), '')", {comillas(columnas[i])});
  return r;
}

std::string lista_celdas(std::span<const std::pair<std::string, std::string>> pares, bool ignorar_espacios,
                         size_t primera) {
  std::string r;
  for (size_t i = 0; i < pares.size(); ++i) {
    std::string x = rellenar("v.{}", {comillas(pares[i].first)});
    std::string y = rellenar("n.{}", {comillas(pares[i].second)});
    // Texts that are the same are the same value however they are compared, and only the
    // cells whose texts differ are compared again as values.
    std::string celda = rellenar("{'f': {}, 'i': {}, 'x': CAST({} AS VARCHAR), 'y': CAST({} AS VARCHAR)}",
                                 {literal_sql(pares[i].second), std::to_string(primera + i), x, y});
    // This inner test drops cells that differ only in outer spaces, or as blank against NULL. IS
    // DISTINCT FROM counts NULL against a text as a difference, where <> would give NULL and lose
    // the cell.
    if (ignorar_espacios)
      celda = rellenar("CASE WHEN {} IS DISTINCT FROM {} THEN {} END",
                       {expresion_valor(true, x), expresion_valor(true, y), celda});
    if (i) r += ", ";
    r += rellenar("CASE WHEN {} IS DISTINCT FROM {} THEN {} END", {x, y, celda});
  }
  return r;
}

std::string expresion_valor(bool ignorar_espacios, std::string_view miembro) {
  std::string v = rellenar("CAST({} AS VARCHAR)", {miembro});
  return ignorar_espacios ? rellenar("NULLIF(trim({}), '')", {v}) : v;
}

}  // namespace hk
