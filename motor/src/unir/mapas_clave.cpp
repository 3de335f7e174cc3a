#include "unir/mapas_clave.h"

#include <algorithm>
#include <memory>

#include "analizar/perfil.h"
#include "base/consultas.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "unir/atajos_limpieza.h"
#include "unir/expresion_limpieza.h"

namespace hk {

namespace {

uint64_t cuenta(int64_t n) { return n < 0 ? 0 : static_cast<uint64_t>(n); }

std::string unir_alias(const MapasClave& m) {
  std::string s;
  for (size_t i = 0; i < m.alias.size(); ++i) s += (i ? ", " : "") + m.alias[i];
  return s;
}

std::string clave_lado(const MapasClave& m, const Limpieza& l, const std::vector<OrdenFecha>& ordenes,
                       ConstructorLimpieza limpiar = expresion_limpieza) {
  // Day first exactly for the key columns whose dates read day first.
  auto dia = std::make_unique<bool[]>(m.alias.size());
  for (size_t i = 0; i < m.alias.size(); ++i) dia[i] = i < ordenes.size() && ordenes[i] == "DMY";
  return expresion_clave_compuesta(l, m.alias, std::span<const bool>(dia.get(), m.alias.size()), limpiar);
}

// The cleaned key of a side for computing: the cleanups that change no key are left out, and
// when dates are cleaned, keys whose parts cannot be dates take the key without the date step,
// which is their value anyway.
std::string clave_calculada(const MapasClave& m, const Limpieza& l, const std::vector<OrdenFecha>& ordenes) {
  Limpieza r = limpieza_efectiva(m, l);
  std::string e = clave_lado(m, r, ordenes, expresion_limpieza_rapida);
  if (!r.fechas || m.alias.empty()) return e;
  Limpieza sin_fechas = r;
  sin_fechas.fechas = false;
  std::string fecha;
  for (size_t i = 0; i < m.alias.size(); ++i) fecha += (i ? " OR " : "") + puede_cambiar("fechas", m.alias[i]);
  return "CASE WHEN " + fecha + " THEN " + e + " ELSE " +
         clave_lado(m, sin_fechas, ordenes, expresion_limpieza_rapida) + " END";
}

std::string clave_calculo(const MapasClave& m, const Limpieza& l, const std::vector<OrdenFecha>& ordenes) {
  return lleva_clave(m, l) ? "k" : clave_calculada(m, l, ordenes);
}

// The rows of the left table with their raw keys under the key aliases, one row per row.
std::string filas_izq(const MapasClave& m) {
  std::string items;
  for (size_t i = 0; i < m.columnas_izq.size(); ++i)
    items += (i ? ", " : "") + comillas(m.columnas_izq[i]) + " AS " + m.alias[i];
  return "SELECT " + items + " FROM " + comillas(m.tabla_izq);
}

const Coincidencias* conteo_sabido(const MapasClave& m, const Limpieza& l) {
  Limpieza r = limpieza_efectiva(m, l);
  for (const auto& [hecha, c] : m.conteos)
    if (limpieza_efectiva(m, hecha) == r) return &c;
  return nullptr;
}

void recordar_conteo(MapasClave& m, const Limpieza& l, const Coincidencias& c) {
  if (!conteo_sabido(m, l)) m.conteos.emplace_back(l, c);
}

// The left key rows of `izq` (a query giving the key columns, n and k) with nb, the number of
// rows of the right key table `der` (which carries k) whose cleaned key equals theirs; NULL when
// there is none.
std::string con_parejas(const std::string& izq, std::string_view der) {
  return "SELECT a.*, b.nb FROM (" + izq + ") a LEFT JOIN (SELECT k, sum(n) AS nb FROM " + comillas(der) +
         " WHERE k IS NOT NULL GROUP BY k) b ON a.k = b.k";
}

Resultado<void> leer_ordenes(MapasClave& m) {
  auto oi = ordenes_fecha(m, m.izq);
  if (!oi) return oi.fallo();
  m.orden_izq = std::move(*oi);
  auto od = ordenes_fecha(m, m.der);
  if (!od) return od.fallo();
  m.orden_der = std::move(*od);
  return exito();
}

// The shown text of an unmatched key of a table aliased a: its raw parts joined by " + ", a NULL
// part as ∅.
std::string clave_mostrada(const MapasClave& m) {
  std::string r;
  for (size_t i = 0; i < m.alias.size(); ++i)
    r += (i ? " || ' + ' || " : "") + std::string("coalesce(CAST(a.") + m.alias[i] + " AS VARCHAR), '∅')";
  return r;
}

// The smallest shown keys of the rows that meet `condicion`, as five more cells of the row. With
// one key part the raw keys of a key table are distinct, so the shown texts are too.
std::string ejemplos_en_fila(const MapasClave& m, const std::string& condicion) {
  return "min(" + clave_mostrada(m) + ", 5) FILTER (WHERE " + condicion + ")";
}

// Runs a one-row query of `enteros` whole numbers, then, when `textos`, a list of up to five
// texts; the list is read as five cells.
Resultado<std::pair<std::vector<uint64_t>, std::vector<std::string>>> fila_de_conteos(duckdb_connection con,
                                                                                      const std::string& items,
                                                                                      const std::string& desde,
                                                                                      size_t enteros, bool textos) {
  std::string sql = "SELECT " + items + " FROM " + desde;
  if (textos) sql = "SELECT * EXCLUDE (e), e[1], e[2], e[3], e[4], e[5] FROM (" + sql + ")";
  auto c = primera_fila(con, sql);
  if (!c) return c.fallo();
  std::pair<std::vector<uint64_t>, std::vector<std::string>> r;
  r.first.assign(enteros, 0);
  if (!*c) return r;
  for (size_t i = 0; i < enteros; ++i) {
    auto x = engine_row_get_opt_i64(**c, i);
    if (!x) return x.fallo();
    r.first[i] = cuenta(x->value_or(0));
  }
  if (textos)
    for (size_t i = enteros; i < enteros + 5; ++i)
      if (auto t = texto_de_celda(**c, i)) r.second.push_back(std::move(*t));
  return r;
}

}  // namespace

bool lleva_clave(const MapasClave& m, const Limpieza& l) {
  return m.limpias && limpieza_efectiva(m, *m.limpias) == limpieza_efectiva(m, l);
}

namespace {

// One item per cleanup, in table order: whether it may change some key of the rows read (1 for
// the cleanups of `supuestas`, taken as effective without a test).
std::string items_efectivas(const MapasClave& m, const Limpieza& supuestas) {
  std::string items;
  int n = 0;
  for (const auto& c : tabla_limpiezas()) {
    const std::string nombre = " AS f" + std::to_string(n++);
    if (supuestas.*(c.bandera)) {
      items += (items.empty() ? "" : ", ") + std::string("1") + nombre;
      continue;
    }
    std::string alguna;
    for (size_t i = 0; i < m.alias.size(); ++i) alguna += (i ? " OR " : "") + puede_cambiar(c.causa, m.alias[i]);
    if (alguna.empty()) alguna = "false";
    items += (items.empty() ? "" : ", ") + ("coalesce(bool_or(" + alguna + "), false)::INTEGER" + nombre);
  }
  return items;
}

// Per key, the bits of the cleanups not in `supuestas` that may change it (see der_con_cambios).
std::string mascara_cambios(const MapasClave& m, const Limpieza& supuestas) {
  std::string r;
  int bit = 1;
  for (const auto& c : tabla_limpiezas()) {
    if (!(supuestas.*(c.bandera)) && !m.alias.empty()) {
      std::string alguna;
      for (size_t i = 0; i < m.alias.size(); ++i) alguna += (i ? " OR " : "") + puede_cambiar(c.causa, m.alias[i]);
      r += (r.empty() ? "" : " + ") + ("(CASE WHEN " + alguna + " THEN " + std::to_string(bit) + " ELSE 0 END)");
    }
    bit *= 2;
  }
  return r.empty() ? "0" : r;
}

// The items measuring the right side's effective cleanups over the right key table aliased a:
// one per cleanup, or the bits the table carries.
std::string items_efectivas_der(const MapasClave& m, const Limpieza& supuestas) {
  if (m.der_con_cambios) return "coalesce(bit_or(a.cambia), 0)::BIGINT AS fm";
  return items_efectivas(m, supuestas);
}

size_t n_efectivas_der(const MapasClave& m) { return m.der_con_cambios ? 1 : tabla_limpiezas().size(); }

// The right side's cells of items_efectivas_der, one per cleanup. A cleanup of `limpias` was not
// tested for the bits: it counts as effective.
std::vector<uint64_t> efectivas_der(const MapasClave& m, const std::vector<uint64_t>& celdas) {
  if (!m.der_con_cambios) return celdas;
  std::vector<uint64_t> r;
  uint64_t bit = 1;
  for (const auto& c : tabla_limpiezas()) {
    r.push_back(((celdas.at(0) & bit) != 0 || (m.limpias && (*m.limpias).*(c.bandera))) ? 1 : 0);
    bit *= 2;
  }
  return r;
}

// The effective cleanups from the items of both sides.
Limpieza efectivas_de(const std::vector<uint64_t>& izq, const std::vector<uint64_t>& der) {
  Limpieza u;
  std::span<const CausaLimpieza> causas = tabla_limpiezas();
  for (size_t i = 0; i < causas.size(); ++i)
    if (izq[i] != 0 || der[i] != 0) u.*(causas[i].bandera) = true;
  return u;
}

}  // namespace

Resultado<void> medir_efectivas(MapasClave& m, const Limpieza& supuestas) {
  if (m.efectivas) return exito();
  const size_t n_causas = tabla_limpiezas().size(), n_der = n_efectivas_der(m);
  auto n = consultar_enteros(m.conexion,
                             // Whether a cleanup changes some key is the same over the rows as over
                             // the distinct keys: a left key table not made yet is not needed.
                             "SELECT * FROM (SELECT " + items_efectivas(m, supuestas) + " FROM " +
                                 (m.izq_pendiente ? "(" + filas_izq(m) + ")" : comillas(m.izq)) + "), (SELECT " +
                                 items_efectivas_der(m, supuestas) + " FROM " + comillas(m.der) + " a)",
                             n_causas + n_der);
  if (!n) return n.fallo();
  std::vector<uint64_t> a(n_causas), b(n_der);
  for (size_t i = 0; i < n_causas; ++i) a[i] = cuenta((*n)[i]);
  for (size_t i = 0; i < n_der; ++i) b[i] = cuenta((*n)[n_causas + i]);
  m.efectivas = efectivas_de(a, efectivas_der(m, b));
  return exito();
}

Limpieza limpieza_efectiva(const MapasClave& m, const Limpieza& l) {
  if (!m.efectivas) return l;
  Limpieza r = l;
  for (const auto& c : tabla_limpiezas())
    if (!(*m.efectivas.*(c.bandera))) r.*(c.bandera) = false;
  return r;
}

std::string clave_calculo_izq(const MapasClave& m, const Limpieza& l) { return clave_calculo(m, l, m.orden_izq); }
std::string clave_calculo_der(const MapasClave& m, const Limpieza& l) { return clave_calculo(m, l, m.orden_der); }

Resultado<MapasClave> crear_mapas_clave(const Sesion& s, const Paso& paso, bool izq_a_demanda) {
  MapasClave m;
  m.conexion = s.conexion();
  m.tabla_izq = paso.contra;
  for (const auto& k : paso.claves) m.columnas_izq.push_back(k.izq);
  m.tablas = TablasTemporales(s.conexion());
  for (size_t i = 0; i < paso.claves.size(); ++i) m.alias.push_back(comillas("k" + std::to_string(i)));
  m.izq = m.tablas.nueva("izq");
  m.der = m.tablas.nueva("der");
  m.mapa_izq = m.tablas.nueva("mapa_izq");
  m.mapa_der = m.tablas.nueva("mapa_der");
  auto agrupada = [&](bool izquierda) {
    std::string items;
    for (size_t i = 0; i < paso.claves.size(); ++i) {
      const std::string& col = izquierda ? paso.claves[i].izq : paso.claves[i].der;
      items += (i ? ", " : "") + comillas(col) + " AS " + m.alias[i];
    }
    return "SELECT " + items + ", count(*)::BIGINT AS n FROM " + comillas(izquierda ? paso.contra : paso.tabla) +
           " GROUP BY ALL";
  };
  auto crear = [](const std::string& nombre) { return "CREATE OR REPLACE TEMP TABLE " + comillas(nombre) + " AS "; };
  const Limpieza& l = paso.limpieza;
  if (l.fechas) {
    // The date cleanup reads the date orders of the raw keys: the key tables come first, then
    // the orders, then the cleaned keys.
    HK_PROBAR(engine_execute_batch(s.conexion(), crear(m.izq) + agrupada(true)));
    HK_PROBAR(engine_execute_batch(s.conexion(), crear(m.der) + agrupada(false)));
    HK_PROBAR(leer_ordenes(m));
    HK_PROBAR(engine_execute_batch(
        s.conexion(), crear(m.der) + "SELECT *, " + clave_calculo_der(m, l) + " AS k FROM " + comillas(m.der)));
    HK_PROBAR(engine_execute_batch(
        s.conexion(),
        crear(m.izq) + con_parejas("SELECT *, " + clave_calculo_izq(m, l) + " AS k FROM " + comillas(m.izq), m.der)));
  } else {
    // Without the date cleanup the cleaned keys need no date order and are computed with the
    // key tables: the right one first, so that the left one can count each key's partners.
    // The right key table also tells, per key, which other cleanups may change it: measured
    // here, where it costs little, for the counts that need it.
    auto d = engine_execute_batch(s.conexion(), crear(m.der) + "SELECT *, " + mascara_cambios(m, l) + " AS cambia, " +
                                                    clave_calculo_der(m, l) + " AS k FROM (" + agrupada(false) + ")");
    if (!d) {
      // A fault of the left statement is the answer before one of the right, as when the left
      // key table is made first.
      auto izq = engine_prepare(s.conexion(), crear(m.izq) + agrupada(true));
      if (!izq) return izq.fallo();
      return d.fallo();
    }
    m.der_con_cambios = true;
    m.limpias = l;
    if (izq_a_demanda && paso.claves.size() == 1) {
      // Worth it only when most left keys are distinct: grouping many repeated keys first makes
      // every later pass small. The estimate only chooses the way; both give the same counts.
      auto distintas = consultar_enteros(
          s.conexion(),
          "SELECT approx_count_distinct(" + comillas(paso.claves[0].izq) + "), count(*) FROM " + comillas(paso.contra),
          2);
      if (!distintas) return distintas.fallo();
      if (2 * (*distintas)[0] > (*distintas)[1]) {
        // The date orders are read with the left key table: only the date cleanup needs them.
        m.izq_pendiente = true;
        return m;
      }
    }
    HK_PROBAR(engine_execute_batch(
        s.conexion(), crear(m.izq) + con_parejas("SELECT *, " + clave_calculada(m, l, m.orden_izq) + " AS k FROM (" +
                                                     agrupada(true) + ")",
                                                 m.der)));
    HK_PROBAR(leer_ordenes(m));
  }
  m.limpias = l;
  return m;
}

Resultado<void> asegurar_izq(MapasClave& m) {
  if (!m.izq_pendiente) return exito();
  // Made as crear_mapas_clave makes it: grouped raw keys, their cleaned key, their partners.
  HK_PROBAR(engine_execute_batch(
      m.conexion,
      "CREATE OR REPLACE TEMP TABLE " + comillas(m.izq) + " AS " +
          con_parejas("SELECT *, " + clave_calculada(m, *m.limpias, m.orden_izq) + " AS k FROM (SELECT " +
                          unir_alias(m) + ", count(*)::BIGINT AS n FROM (" + filas_izq(m) + ") GROUP BY ALL)",
                      m.der)));
  m.izq_pendiente = false;
  return leer_ordenes(m);
}

Resultado<std::vector<OrdenFecha>> ordenes_fecha(const MapasClave& m, std::string_view tabla) {
  if (m.alias.empty()) return std::vector<OrdenFecha>();
  std::string items;
  for (const auto& a : m.alias)
    for (const auto& e : conteos_dia_primero("trim(CAST(" + a + " AS VARCHAR))"))
      items += (items.empty() ? "" : ", ") + e;
  // Every count needs a day/month/year shape, so only keys with a / or - can add to them; the
  // others are left out before the patterns are tried.
  std::string separador;
  for (const auto& a : m.alias) {
    std::string v = "CAST(" + a + " AS VARCHAR)";
    separador += (separador.empty() ? "" : " OR ") + ("contains(" + v + ", '/') OR contains(" + v + ", '-')");
  }
  std::string filas = "(SELECT * FROM " + comillas(tabla) + " WHERE " + separador + ")";
  auto n = consultar_enteros(m.conexion, "SELECT " + items + " FROM " + filas, 3 * m.alias.size());
  if (!n) return n.fallo();
  std::vector<OrdenFecha> r;
  for (size_t i = 0; i < m.alias.size(); ++i)
    r.push_back(orden_fecha_de((*n)[3 * i], (*n)[3 * i + 1], (*n)[3 * i + 2]));
  return r;
}

std::string expresion_clave_izq(const MapasClave& m, const Limpieza& l) { return clave_lado(m, l, m.orden_izq); }
std::string expresion_clave_der(const MapasClave& m, const Limpieza& l) { return clave_lado(m, l, m.orden_der); }

std::string subconsulta_claves(std::string_view tabla) {
  return "(SELECT k, sum(n) AS n FROM " + comillas(tabla) + " GROUP BY k)";
}

std::string sql_conteo_claves(std::string_view a, std::string_view b, bool con_producto) {
  return "SELECT coalesce(sum(a.n), 0)::BIGINT, coalesce(sum(a.n) FILTER (WHERE a.k IS NULL), 0)::BIGINT, "
         "coalesce(sum(a.n) FILTER (WHERE a.k IS NOT NULL AND b.k IS NULL), 0)::BIGINT, " +
         std::string(con_producto ? "coalesce(sum(a.n * b.n) FILTER (WHERE b.k IS NOT NULL), 0)::BIGINT"
                                  : "0::BIGINT") +
         " FROM " + subconsulta_claves(a) + " a LEFT JOIN " + subconsulta_claves(b) + " b ON a.k = b.k";
}

Resultado<std::vector<std::string>> ejemplos_sin_pareja(const MapasClave& m, std::string_view lado,
                                                        std::string_view otro) {
  // With one key part the rows of a key table hold distinct raw keys, and a key that is not
  // empty has a raw value that is not NULL: the shown texts are distinct already.
  // The rows without partner come from an anti join, which the database runs as one hash join
  // on the other side's keys; NOT EXISTS gives the same rows through a costlier plan.
  std::string select = m.alias.size() == 1 ? "SELECT " : "SELECT DISTINCT ";
  return leer_textos(m.conexion, select + clave_mostrada(m) + " AS x FROM " + comillas(lado) + " a ANTI JOIN " +
                                     comillas(otro) + " b ON b.k = a.k WHERE a.k IS NOT NULL ORDER BY x LIMIT 5");
}

Resultado<Coincidencias> contar_coincidencias(MapasClave& m, const Limpieza& l) {
  if (const Coincidencias* c = conteo_sabido(m, l)) return *c;
  HK_PROBAR(asegurar_izq(m));
  Resultado<std::vector<int64_t>> n = fallo("");
  if (lleva_clave(m, l)) {
    // The left key table already knows which of its keys have a partner.
    n = consultar_enteros(m.conexion,
                          "SELECT coalesce(sum(n), 0)::BIGINT, coalesce(sum(n) FILTER (WHERE k IS NULL), 0)::BIGINT, "
                          "coalesce(sum(n) FILTER (WHERE k IS NOT NULL AND nb IS NULL), 0)::BIGINT FROM " +
                              comillas(m.izq),
                          3);
  } else {
    n = consultar_enteros(
        m.conexion,
        "WITH l AS (SELECT " + clave_calculo_izq(m, l) + " AS k, sum(n) AS n FROM " + comillas(m.izq) +
            " GROUP BY 1), r AS (SELECT DISTINCT " + clave_calculo_der(m, l) + " AS k FROM " + comillas(m.der) +
            ") SELECT coalesce(sum(l.n), 0)::BIGINT, coalesce(sum(l.n) FILTER (WHERE l.k IS NULL), 0)::BIGINT, "
            "coalesce(sum(l.n) FILTER (WHERE l.k IS NOT NULL AND r.k IS NULL), 0)::BIGINT FROM l LEFT JOIN r ON l.k = "
            "r.k",
        3);
  }
  if (!n) return n.fallo();
  Coincidencias c{cuenta((*n)[0]), cuenta((*n)[1]), cuenta((*n)[2])};
  recordar_conteo(m, l, c);
  return c;
}

namespace {

// The counts of the right side against the cleaned keys that have a partner on both sides (the
// column k of `pareadas`), with its samples when the key has one part, and then `mas`.
// `repetidas` counts the cleaned keys of cr that stand on more than one row.
Resultado<std::pair<std::vector<uint64_t>, std::vector<std::string>>> conteos_der(
    const MapasClave& m, std::string_view cr, const std::string& pareadas, const std::string& repetidas,
    const std::string& mas = "", size_t cuantos_mas = 0) {
  const bool una = m.alias.size() == 1;
  const std::string sola = "a.k IS NOT NULL AND p.k IS NULL";
  return fila_de_conteos(
      m.conexion,
      "coalesce(sum(a.n), 0)::BIGINT AS c0, coalesce(sum(a.n) FILTER (WHERE a.k IS NULL), 0)::BIGINT AS c1, "
      "coalesce(sum(a.n) FILTER (WHERE " +
          sola + "), 0)::BIGINT AS c2, (" + repetidas + ") AS c3" + mas +
          (una ? ", " + ejemplos_en_fila(m, sola) + " AS e" : ""),
      comillas(cr) + " a LEFT JOIN (" + pareadas + ") p ON a.k = p.k", 4 + cuantos_mas, una);
}

// How many of the smallest unmatched left keys, repeats included, one pass gathers: the five
// smallest distinct ones are among them unless the smallest keys repeat that often.
constexpr int kEjemplosReunidos = 64;

// The step's counts from the rows of the left table (its key table not made): one key pair,
// the step's own cleanups. The left map is made on the way: the distinct raw keys whose cleaned
// key has a partner. The same passes measure which cleanups may change a key, when not known.
// `cl` and `cr` name the scratch tables of the left rows with their cleaned keys and partners,
// and of the right keys grouped by cleaned key.
Resultado<ConteoPaso> contar_paso_por_filas(MapasClave& m, const Limpieza& l, const std::string& cl,
                                            const std::string& cr) {
  const std::string filas =
      "(SELECT " + m.alias[0] + ", " + clave_calculada(m, l, m.orden_izq) + " AS k FROM (" + filas_izq(m) + "))";
  // One pass over the left rows: each with its cleaned key and its partners; the left map is
  // read from it.
  HK_PROBAR(engine_execute_batch(
      m.conexion, "CREATE OR REPLACE TEMP TABLE " + comillas(cr) + " AS SELECT k, sum(n) AS nb FROM " +
                      comillas(m.der) + " WHERE k IS NOT NULL GROUP BY k; CREATE OR REPLACE TEMP TABLE " +
                      comillas(cl) + " AS SELECT a." + m.alias[0] + ", a.k, b.nb FROM " + filas + " a LEFT JOIN " +
                      comillas(cr) + " b ON a.k = b.k; CREATE OR REPLACE TEMP TABLE " + comillas(m.mapa_izq) +
                      " AS SELECT DISTINCT " + m.alias[0] + ", k FROM " + comillas(cl) + " WHERE nb IS NOT NULL;"));
  m.mapa_izq_hecho = true;
  const bool medir = !m.efectivas;
  const size_t n_causas = tabla_limpiezas().size(), n_der = n_efectivas_der(m);
  const std::string efectivas = medir ? ", " + items_efectivas(m, l) : "";
  const std::string efectivas_d = medir ? ", " + items_efectivas_der(m, l) : "";
  const std::string sola = "a.k IS NOT NULL AND a.nb IS NULL";
  const std::string mostrada = "coalesce(CAST(a." + m.alias[0] + " AS VARCHAR), '∅')";
  // Both sides in one statement. The left: the gathered keys, distinct and in order, then how
  // many were gathered. The right: its keys against the cleaned keys of the left map.
  const std::string sola_der = "a.k IS NOT NULL AND p.k IS NULL";
  auto st = engine_prepare(
      m.conexion,
      "SELECT * FROM (SELECT * EXCLUDE (e, d), len(e), d[1], d[2], d[3], d[4], d[5] FROM (SELECT *, "
      "list_sort(list_distinct(e)) AS d FROM (SELECT count(*)::BIGINT AS c0, count(*) FILTER (WHERE a.k IS "
      "NULL)::BIGINT AS c1, count(*) FILTER (WHERE " +
          sola + ")::BIGINT AS c2, coalesce(sum(a.nb), 0)::BIGINT AS c3" + efectivas + ", min(" + mostrada + ", " +
          std::to_string(kEjemplosReunidos) + ") FILTER (WHERE " + sola + ") AS e FROM " + comillas(cl) +
          " a))) i, (SELECT * EXCLUDE (e), e[1], e[2], e[3], e[4], e[5] FROM (SELECT "
          "coalesce(sum(a.n), 0)::BIGINT AS c0, coalesce(sum(a.n) FILTER (WHERE a.k IS NULL), 0)::BIGINT AS c1, "
          "coalesce(sum(a.n) FILTER (WHERE " +
          sola_der + "), 0)::BIGINT AS c2, (SELECT count(*) FROM " + comillas(cr) + " WHERE nb > 1) AS c3" +
          efectivas_d + ", min(" + mostrada + ", 5) FILTER (WHERE " + sola_der + ") AS e FROM " + comillas(m.der) +
          " a LEFT JOIN (SELECT DISTINCT k FROM " + comillas(m.mapa_izq) + ") p ON a.k = p.k)) r");
  if (!st) return st.fallo();
  auto cur = engine_query(*st);
  if (!cur) return cur.fallo();
  auto hay = engine_rows_next(*cur);
  if (!hay) return hay.fallo();
  const size_t enteros = 4 + (medir ? n_causas : 0) + 1, enteros_d = 4 + (medir ? n_der : 0);
  std::vector<uint64_t> v(enteros, 0), w(enteros_d, 0);
  ConteoPaso c;
  if (*hay) {
    for (size_t i = 0; i < enteros; ++i) {
      auto x = engine_row_get_opt_i64(*cur, i);
      if (!x) return x.fallo();
      v[i] = cuenta(x->value_or(0));
    }
    for (size_t i = enteros; i < enteros + 5; ++i)
      if (auto t = texto_de_celda(*cur, i)) c.ejemplos_izq.push_back(std::move(*t));
    for (size_t i = 0; i < enteros_d; ++i) {
      auto x = engine_row_get_opt_i64(*cur, enteros + 5 + i);
      if (!x) return x.fallo();
      w[i] = cuenta(x->value_or(0));
    }
    for (size_t i = enteros + 5 + enteros_d; i < enteros + 10 + enteros_d; ++i)
      if (auto t = texto_de_celda(*cur, i)) c.ejemplos_der.push_back(std::move(*t));
  }
  c.filas_izq = v[0];
  c.vacias_izq = v[1];
  c.solas_izq = v[2];
  c.producto = v[3];
  if (v[enteros - 1] >= static_cast<uint64_t>(kEjemplosReunidos) && c.ejemplos_izq.size() < 5) {
    // The smallest keys repeat more than the pass gathered: the samples come from their own
    // query over the distinct keys.
    auto e = leer_textos(m.conexion, "SELECT DISTINCT " + mostrada + " AS x FROM " + comillas(cl) + " a WHERE " + sola +
                                         " ORDER BY x LIMIT 5");
    if (!e) return e.fallo();
    c.ejemplos_izq = std::move(*e);
  }
  c.filas_der = w[0];
  c.vacias_der = w[1];
  c.solas_der = w[2];
  c.repetidas_der = w[3];
  if (medir)
    m.efectivas = efectivas_de(std::vector<uint64_t>(v.begin() + 4, v.begin() + 4 + n_causas),
                               efectivas_der(m, std::vector<uint64_t>(w.begin() + 4, w.end())));
  // Counted before the cleanups were measured: remembered under the step's own cleanups.
  recordar_conteo(m, l, Coincidencias{c.filas_izq, c.vacias_izq, c.solas_izq});
  return c;
}

}  // namespace

Resultado<ConteoPaso> contar_paso(MapasClave& m, const Limpieza& l) {
  TablasTemporales locales(m.conexion);
  std::string cl = locales.nueva("cl");
  std::string cr = locales.nueva("cr");
  std::string alias = unir_alias(m);
  if (m.izq_pendiente && lleva_clave(m, l)) return contar_paso_por_filas(m, l, cl, cr);
  HK_PROBAR(asegurar_izq(m));
  if (lleva_clave(m, l)) {
    // The key tables already hold these cleaned keys, and the left one the partners of each.
    cl = m.izq;
    cr = m.der;
  } else {
    HK_PROBAR(engine_execute_batch(
        m.conexion,
        "CREATE OR REPLACE TEMP TABLE " + comillas(cr) + " AS SELECT " + alias + ", n, " + clave_calculo_der(m, l) +
            " AS k FROM " + comillas(m.der) + "; CREATE OR REPLACE TEMP TABLE " + comillas(cl) + " AS " +
            con_parejas("SELECT " + alias + ", n, " + clave_calculo_izq(m, l) + " AS k FROM " + comillas(m.izq), cr) +
            ";"));
  }
  // Every count of a side is a sum over its key table: the left one knows each key's partners;
  // a right key has a partner when a left key with a partner is the same.
  const bool una = m.alias.size() == 1;
  const std::string sola_izq = "a.k IS NOT NULL AND a.nb IS NULL";
  auto izq = fila_de_conteos(m.conexion,
                             "coalesce(sum(a.n), 0)::BIGINT AS c0, coalesce(sum(a.n) FILTER (WHERE a.k IS NULL), "
                             "0)::BIGINT AS c1, coalesce(sum(a.n) FILTER (WHERE " +
                                 sola_izq + "), 0)::BIGINT AS c2, coalesce(sum(a.n * a.nb), 0)::BIGINT AS c3" +
                                 (una ? ", " + ejemplos_en_fila(m, sola_izq) + " AS e" : ""),
                             comillas(cl) + " a", 4, una);
  if (!izq) return izq.fallo();
  auto der = conteos_der(
      m, cr, "SELECT DISTINCT k FROM " + comillas(cl) + " WHERE nb IS NOT NULL",
      "SELECT count(*) FROM (SELECT k FROM " + comillas(cr) + " WHERE k IS NOT NULL GROUP BY k HAVING sum(n) > 1)");
  if (!der) return der.fallo();
  ConteoPaso c;
  c.filas_izq = izq->first[0];
  c.vacias_izq = izq->first[1];
  c.solas_izq = izq->first[2];
  c.producto = izq->first[3];
  recordar_conteo(m, l, Coincidencias{c.filas_izq, c.vacias_izq, c.solas_izq});
  c.filas_der = der->first[0];
  c.vacias_der = der->first[1];
  c.solas_der = der->first[2];
  c.repetidas_der = der->first[3];
  if (una) {
    c.ejemplos_izq = std::move(izq->second);
    c.ejemplos_der = std::move(der->second);
  } else {
    // Shown texts of several parts may repeat: the samples come from their own queries.
    auto ei = ejemplos_sin_pareja(m, cl, cr);
    if (!ei) return ei.fallo();
    c.ejemplos_izq = std::move(*ei);
    auto ed = ejemplos_sin_pareja(m, cr, cl);
    if (!ed) return ed.fallo();
    c.ejemplos_der = std::move(*ed);
  }
  return c;
}

Resultado<std::vector<Sugerencia>> sugerir_limpiezas(MapasClave& m, const Limpieza& l, uint64_t solas_izq) {
  std::vector<Sugerencia> r;
  if (solas_izq == 0) return r;
  HK_PROBAR(medir_efectivas(m, l));
  Limpieza todo = l;
  for (const auto& c : tabla_limpiezas()) {
    if (l.*(c.bandera)) continue;
    todo.*(c.bandera) = true;
    auto n = contar_coincidencias(m, limpieza_con(l, c.causa));
    if (!n) return n.fallo();
    if (n->solas < solas_izq) r.push_back({std::string(c.causa), std::string(c.explicacion), solas_izq - n->solas});
  }
  if (!(todo == l)) {
    auto n = contar_coincidencias(m, todo);
    if (!n) return n.fallo();
    uint64_t g = n->solas > solas_izq ? 0 : solas_izq - n->solas;
    uint64_t mejor = 0;
    for (const auto& s : r) mejor = std::max(mejor, s.filas);
    if (g > mejor) r.push_back({"todas", "applying all the cleanups together", g});
  }
  std::stable_sort(r.begin(), r.end(), [](const Sugerencia& a, const Sugerencia& b) { return a.filas > b.filas; });
  return r;
}

void borrar_mapas_clave(MapasClave& m) { m.tablas.borrar(); }

}  // namespace hk
