#include "comparar/consultas_comparar.h"

#include "leer/sql_texto.h"
#include "phi/plantilla_sql.h"
#include "unir/expresion_limpieza.h"

namespace hk {

std::string_view sql_macro_clave() {
  static constexpr std::string_view kMacro =
      "\n"
      "CREATE OR REPLACE TEMP MACRO qm_clave(k) AS (CASE\n"
      "  WHEN regexp_full_match(k, '[-+]?(\\d{1,3}(,\\d{3})+|0|[1-9]\\d*)(\\.\\d+)?')\n"
      "    THEN (SELECT CASE WHEN x = '-0' THEN '0' ELSE x END FROM (SELECT\n"
      "           CASE WHEN contains(s, '.') THEN rtrim(rtrim(s, '0'), '.') ELSE s END AS x\n"
      "           FROM (SELECT regexp_replace(k, '[,+]', '', 'g') AS s)))\n"
      "  ELSE k\n"
      "END);\n";
  return kMacro;
}

std::string expresion_clave(const Limpieza& l, std::span<const std::string> columnas) {
  std::vector<std::string> partes;
  for (const auto& c : columnas) partes.push_back(rellenar("qm_clave({})", {expresion_limpieza(l, comillas(c), false)}));
  if (partes.size() == 1) return partes[0];
  std::string nulos, unidas;
  for (size_t i = 0; i < partes.size(); ++i) {
    nulos += (i ? " OR " : "") + partes[i] + " IS NULL";
    unidas += (i ? " || chr(31) || " : "") + partes[i];
  }
  return rellenar("CASE WHEN {} THEN NULL ELSE {} END", {nulos, unidas});
}

std::string expresion_key(std::span<const std::string> columnas) {
  if (columnas.size() == 1) return rellenar("CAST(n.{} AS VARCHAR)", {comillas(columnas[0])});
  std::string r;
  for (size_t i = 0; i < columnas.size(); ++i)
    r += (i ? " || ' + ' || " : "") + rellenar("coalesce(CAST(n.{} AS VARCHAR), '')", {comillas(columnas[i])});
  return r;
}

std::string lista_celdas(std::span<const std::pair<std::string, std::string>> pares) {
  std::string r;
  for (size_t i = 0; i < pares.size(); ++i) {
    if (i) r += ", ";
    r += rellenar("{'f': {}, 'x': CAST(v.{} AS VARCHAR), 'y': CAST(n.{} AS VARCHAR)}",
                  {literal_sql(pares[i].second), comillas(pares[i].first), comillas(pares[i].second)});
  }
  return r;
}

std::string expresion_valor(bool ignorar_espacios, std::string_view miembro) {
  std::string v = rellenar("CAST({} AS VARCHAR)", {miembro});
  return ignorar_espacios ? rellenar("NULLIF(trim({}), '')", {v}) : v;
}

}  // namespace hk
