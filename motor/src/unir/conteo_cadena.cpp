#include "unir/conteo_cadena.h"

#include <algorithm>
#include <string>

#include "base/consultas.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "base/tablas_temporales.h"

namespace hk {

namespace {

std::string unir_con(const std::vector<std::string>& partes, std::string_view sep) {
  std::string r;
  for (size_t i = 0; i < partes.size(); ++i) r += (i ? std::string(sep) : "") + partes[i];
  return r;
}

// A table of the chain and the columns of it that steps join on.
struct Miembro {
  std::string id;
  std::vector<std::string> columnas;
};

size_t indice_columna(Miembro& m, const std::string& c) {
  auto it = std::find(m.columnas.begin(), m.columnas.end(), c);
  if (it != m.columnas.end()) return static_cast<size_t>(it - m.columnas.begin());
  m.columnas.push_back(c);
  return m.columnas.size() - 1;
}

std::string alias_columna(size_t tabla, size_t columna) {
  return comillas("c" + std::to_string(tabla) + "_" + std::to_string(columna));
}

}  // namespace

Resultado<double> contar_filas_cadena(const Sesion& s, const Plan& plan, const std::vector<MapasClave>& mapas) {
  // The chain's tables and, per step, where its left and right key columns stand.
  std::vector<Miembro> cadena{{plan.base, {}}};
  auto posicion = [&](const std::string& id) {
    for (size_t i = 0; i < cadena.size(); ++i)
      if (cadena[i].id == id) return i;
    return cadena.size();
  };
  struct Lados {
    size_t contra, tabla;
    std::vector<size_t> izq, der;
  };
  std::vector<Lados> lados;
  for (const auto& p : plan.pasos) {
    cadena.push_back({p.tabla, {}});
    Lados l{posicion(p.contra), cadena.size() - 1, {}, {}};
    if (l.contra >= cadena.size() - 1) return fallo("No open file with id " + p.contra + ".");
    for (const auto& k : p.claves) {
      l.izq.push_back(indice_columna(cadena[l.contra], k.izq));
      l.der.push_back(indice_columna(cadena[l.tabla], k.der));
    }
    lados.push_back(std::move(l));
  }
  // A table's column is still needed after step i when a later step joins on it.
  auto necesarias = [&](size_t tabla, size_t despues_de) {
    std::vector<size_t> r;
    for (size_t j = despues_de + 1; j < lados.size(); ++j)
      if (lados[j].contra == tabla)
        for (size_t c : lados[j].izq)
          if (std::find(r.begin(), r.end(), c) == r.end()) r.push_back(c);
    std::sort(r.begin(), r.end());
    return r;
  };

  TablasTemporales tablas(s.conexion());
  const duckdb_connection con = s.conexion();
  // The start: the base's rows grouped by the columns later steps join on.
  std::vector<std::string> vivas;  // the aliases the state carries
  std::string estado = tablas.nueva("cadena");
  {
    std::vector<std::string> items;
    for (size_t c : necesarias(0, static_cast<size_t>(-1))) {
      items.push_back(comillas(cadena[0].columnas[c]) + " AS " + alias_columna(0, c));
      vivas.push_back(alias_columna(0, c));
    }
    HK_PROBAR(engine_execute_batch(con, "CREATE OR REPLACE TEMP TABLE " + comillas(estado) + " AS SELECT " +
                                            unir_con(items, ", ") + ", count(*)::DOUBLE AS w FROM " +
                                            comillas(plan.base) + " GROUP BY ALL"));
  }
  for (size_t i = 0; i < lados.size(); ++i) {
    const Paso& p = plan.pasos[i];
    const Lados& l = lados[i];
    const MapasClave& m = mapas[i];
    // The chain side: each state row with the cleaned key of its left key values.
    std::vector<std::string> cond_izq, cond_der;
    for (size_t k = 0; k < l.izq.size(); ++k) {
      cond_izq.push_back("s." + alias_columna(l.contra, l.izq[k]) + " IS NOT DISTINCT FROM mi." + m.alias[k]);
      cond_der.push_back("g." + alias_columna(l.tabla, l.der[k]) + " IS NOT DISTINCT FROM md." + m.alias[k]);
    }
    const std::string a = tablas.nueva("cadena_a"), b = tablas.nueva("cadena_b");
    // The added side: its rows grouped by its right key and the columns later steps join on.
    std::vector<size_t> propias = l.der;
    for (size_t c : necesarias(l.tabla, i))
      if (std::find(propias.begin(), propias.end(), c) == propias.end()) propias.push_back(c);
    std::vector<std::string> items_t, futuras_t;
    for (size_t c : propias)
      items_t.push_back(comillas(cadena[l.tabla].columnas[c]) + " AS " + alias_columna(l.tabla, c));
    for (size_t c : necesarias(l.tabla, i)) futuras_t.push_back(alias_columna(l.tabla, c));
    std::string sql = "CREATE OR REPLACE TEMP TABLE " + comillas(a) + " AS SELECT s.*, mi.k AS __k FROM " +
                      comillas(estado) + " s LEFT JOIN (SELECT " + unir_con(m.alias, ", ") + ", " +
                      clave_calculo_izq(m, p.limpieza) + " AS k FROM " + comillas(m.izq) + ") mi ON " +
                      unir_con(cond_izq, " AND ") + "; CREATE OR REPLACE TEMP TABLE " + comillas(b) +
                      " AS SELECT g.*, md.k AS __k FROM (SELECT " + unir_con(items_t, ", ") +
                      ", count(*)::DOUBLE AS n FROM " + comillas(p.tabla) + " GROUP BY ALL) g LEFT JOIN (SELECT " +
                      unir_con(m.alias, ", ") + ", " + clave_calculo_der(m, p.limpieza) + " AS k FROM " +
                      comillas(m.der) + ") md ON " + unir_con(cond_der, " AND ") + ";";
    HK_PROBAR(engine_execute_batch(con, sql));
    // How many groups the step pairs: past the bound the chain is at least that large.
    auto pares = consultar_enteros(con,
                                   "SELECT least(coalesce(sum(x.c * y.c), 0), 9.0e18)::BIGINT FROM (SELECT __k, "
                                   "count(*)::DOUBLE AS c FROM " +
                                       comillas(a) +
                                       " WHERE __k IS NOT NULL GROUP BY __k) x JOIN (SELECT __k, count(*)::DOUBLE AS "
                                       "c FROM " +
                                       comillas(b) + " WHERE __k IS NOT NULL GROUP BY __k) y USING (__k)",
                                   1);
    if (!pares) return pares.fallo();
    if (static_cast<uint64_t>((*pares)[0]) > kGruposMaximosConteo) return static_cast<double>((*pares)[0]);
    // The next state: the key values later steps need, with the rows that hold them; a row
    // without partner keeps its own count where the kind keeps it.
    std::vector<std::string> siguientes, items;
    for (const auto& v : vivas) {
      bool sigue = false;
      for (size_t t = 0; t < cadena.size() && !sigue; ++t)
        for (size_t c : necesarias(t, i))
          if (alias_columna(t, c) == v) sigue = true;
      if (sigue) {
        siguientes.push_back(v);
        items.push_back("a." + v);
      }
    }
    for (const auto& v : futuras_t) {
      siguientes.push_back(v);
      items.push_back("b." + v);
    }
    const std::string nuevo = tablas.nueva("cadena");
    items.push_back("sum(coalesce(a.w, 1) * coalesce(b.n, 1)) AS w");
    HK_PROBAR(engine_execute_batch(con, "CREATE OR REPLACE TEMP TABLE " + comillas(nuevo) + " AS SELECT " +
                                            unir_con(items, ", ") + " FROM " + comillas(a) + " a " +
                                            std::string(palabras_sql(p.tipo)) + " " + comillas(b) +
                                            " b ON a.__k = b.__k" + (siguientes.size() ? " GROUP BY ALL" : "")));
    estado = nuevo;
    vivas = std::move(siguientes);
  }
  auto total = consultar_enteros(con, "SELECT least(coalesce(sum(w), 0), 9.0e18)::BIGINT FROM " + comillas(estado), 1);
  if (!total) return total.fallo();
  return static_cast<double>((*total)[0]);
}

}  // namespace hk
