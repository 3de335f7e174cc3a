#include "unir/mapas_clave.h"

#include <algorithm>
#include <memory>

#include "analizar/perfil.h"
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

std::string clave_lado(const MapasClave& m, const Limpieza& l, const std::vector<OrdenFecha>& ordenes) {
  // Day first exactly for the key columns whose dates read day first.
  auto dia = std::make_unique<bool[]>(m.alias.size());
  for (size_t i = 0; i < m.alias.size(); ++i) dia[i] = i < ordenes.size() && ordenes[i] == "DMY";
  return expresion_clave_compuesta(l, m.alias, std::span<const bool>(dia.get(), m.alias.size()));
}

// The cleaned key of a side for computing: the cleanups that change no key are left out, and
// when dates are cleaned, keys whose parts cannot be dates take the key without the date step,
// which is their value anyway.
std::string clave_calculo(const MapasClave& m, const Limpieza& l, const std::vector<OrdenFecha>& ordenes) {
  if (lleva_clave(m, l)) return "k";
  Limpieza r = limpieza_efectiva(m, l);
  std::string e = clave_lado(m, r, ordenes);
  if (!r.fechas || m.alias.empty()) return e;
  Limpieza sin_fechas = r;
  sin_fechas.fechas = false;
  std::string fecha;
  for (size_t i = 0; i < m.alias.size(); ++i) fecha += (i ? " OR " : "") + puede_cambiar("fechas", m.alias[i]);
  return "CASE WHEN " + fecha + " THEN " + e + " ELSE " + clave_lado(m, sin_fechas, ordenes) + " END";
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

}  // namespace

bool lleva_clave(const MapasClave& m, const Limpieza& l) {
  return m.limpias && limpieza_efectiva(m, *m.limpias) == limpieza_efectiva(m, l);
}

Resultado<void> medir_efectivas(MapasClave& m, const Limpieza& supuestas) {
  if (m.efectivas) return exito();
  std::span<const CausaLimpieza> causas = tabla_limpiezas();
  std::string items;
  for (const auto& c : causas) {
    if (supuestas.*(c.bandera)) {
      items += (items.empty() ? "" : ", ") + std::string("1");
      continue;
    }
    std::string alguna;
    for (size_t i = 0; i < m.alias.size(); ++i) alguna += (i ? " OR " : "") + puede_cambiar(c.causa, m.alias[i]);
    if (alguna.empty()) alguna = "false";
    items += (items.empty() ? "" : ", ") + ("coalesce(bool_or(" + alguna + "), false)::INTEGER");
  }
  auto n = consultar_enteros(m.conexion,
                             "SELECT * FROM (SELECT " + items + " FROM " + comillas(m.izq) + "), (SELECT " + items +
                                 " FROM " + comillas(m.der) + ")",
                             2 * causas.size());
  if (!n) return n.fallo();
  Limpieza u;
  for (size_t i = 0; i < causas.size(); ++i)
    if ((*n)[i] != 0 || (*n)[causas.size() + i] != 0) u.*(causas[i].bandera) = true;
  m.efectivas = u;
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

Resultado<MapasClave> crear_mapas_clave(const Sesion& s, const Paso& paso) {
  MapasClave m;
  m.conexion = s.conexion();
  m.tablas = TablasTemporales(s.conexion());
  for (size_t i = 0; i < paso.claves.size(); ++i) m.alias.push_back(comillas("k" + std::to_string(i)));
  m.izq = m.tablas.nueva("izq");
  m.der = m.tablas.nueva("der");
  m.mapa_izq = m.tablas.nueva("mapa_izq");
  m.mapa_der = m.tablas.nueva("mapa_der");
  auto crear = [&](const std::string& nombre, const std::string& tabla, bool izquierda) {
    std::string items;
    for (size_t i = 0; i < paso.claves.size(); ++i) {
      const std::string& col = izquierda ? paso.claves[i].izq : paso.claves[i].der;
      items += (i ? ", " : "") + comillas(col) + " AS " + m.alias[i];
    }
    std::string crea = "CREATE OR REPLACE TEMP TABLE " + comillas(nombre) + " AS ";
    std::string agrupada = "SELECT " + items + ", count(*)::BIGINT AS n FROM " + comillas(tabla) + " GROUP BY ALL";
    if (paso.limpieza.fechas) return engine_execute_batch(s.conexion(), crea + agrupada);
    // Without the date cleanup the step's cleaned key needs no date order: it is computed in the
    // same statement.
    std::string k = izquierda ? clave_calculo_izq(m, paso.limpieza) : clave_calculo_der(m, paso.limpieza);
    return engine_execute_batch(s.conexion(), crea + "SELECT *, " + k + " AS k FROM (" + agrupada + ")");
  };
  HK_PROBAR(crear(m.izq, paso.contra, true));
  HK_PROBAR(crear(m.der, paso.tabla, false));
  auto oi = ordenes_fecha(m, m.izq);
  if (!oi) return oi.fallo();
  m.orden_izq = std::move(*oi);
  auto od = ordenes_fecha(m, m.der);
  if (!od) return od.fallo();
  m.orden_der = std::move(*od);
  if (paso.limpieza.fechas) {
    // The date cleanup reads the date orders just found.
    HK_PROBAR(engine_execute_batch(
        s.conexion(), "CREATE OR REPLACE TEMP TABLE " + comillas(m.izq) + " AS SELECT *, " +
                          clave_calculo_izq(m, paso.limpieza) + " AS k FROM " + comillas(m.izq) +
                          "; CREATE OR REPLACE TEMP TABLE " + comillas(m.der) + " AS SELECT *, " +
                          clave_calculo_der(m, paso.limpieza) + " AS k FROM " + comillas(m.der) + ";"));
  }
  m.limpias = paso.limpieza;
  return m;
}

Resultado<std::vector<OrdenFecha>> ordenes_fecha(const MapasClave& m, std::string_view tabla) {
  if (m.alias.empty()) return std::vector<OrdenFecha>();
  std::string items;
  for (const auto& a : m.alias)
    for (const auto& e : conteos_dia_primero("trim(CAST(" + a + " AS VARCHAR))")) items += (items.empty() ? "" : ", ") + e;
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
  for (size_t i = 0; i < m.alias.size(); ++i) r.push_back(orden_fecha_de((*n)[3 * i], (*n)[3 * i + 1], (*n)[3 * i + 2]));
  return r;
}

std::string expresion_clave_izq(const MapasClave& m, const Limpieza& l) { return clave_lado(m, l, m.orden_izq); }
std::string expresion_clave_der(const MapasClave& m, const Limpieza& l) { return clave_lado(m, l, m.orden_der); }

std::string subconsulta_claves(std::string_view tabla) {
  return "(SELECT k, sum(n) AS n FROM " + comillas(tabla) + " GROUP BY k)";
}

std::string sql_conteo_claves(std::string_view a, std::string_view b) {
  // Both sides grouped by cleaned key meet once in a full join: each cleaned key of either side
  // stands on one row, and a key that is empty pairs with nothing.
  return "SELECT coalesce(sum(a.n), 0)::BIGINT, coalesce(sum(a.n) FILTER (WHERE a.k IS NULL), 0)::BIGINT, "
         "coalesce(sum(a.n) FILTER (WHERE a.k IS NOT NULL AND b.k IS NULL), 0)::BIGINT, "
         "coalesce(sum(a.n * b.n) FILTER (WHERE b.k IS NOT NULL), 0)::BIGINT, "
         "coalesce(sum(b.n), 0)::BIGINT, coalesce(sum(b.n) FILTER (WHERE b.k IS NULL), 0)::BIGINT, "
         "coalesce(sum(b.n) FILTER (WHERE b.k IS NOT NULL AND a.k IS NULL), 0)::BIGINT, "
         "count(*) FILTER (WHERE b.k IS NOT NULL AND b.n > 1) FROM " +
         subconsulta_claves(a) + " a FULL JOIN " + subconsulta_claves(b) + " b ON a.k = b.k";
}

Resultado<std::vector<std::string>> ejemplos_sin_pareja(const MapasClave& m, std::string_view lado,
                                                        std::string_view otro) {
  std::string mostrada;
  for (size_t i = 0; i < m.alias.size(); ++i)
    mostrada += (i ? " || ' + ' || " : "") + std::string("coalesce(CAST(a.") + m.alias[i] + " AS VARCHAR), '∅')";
  // With one key part the rows of a key table hold distinct raw keys, and a key that is not
  // empty has a raw value that is not NULL: the shown texts are distinct already.
  // The rows without partner come from an anti join, which the database runs as one hash join
  // on the other side's keys; NOT EXISTS gives the same rows through a costlier plan.
  std::string select = m.alias.size() == 1 ? "SELECT " : "SELECT DISTINCT ";
  return leer_textos(m.conexion, select + mostrada + " AS x FROM " + comillas(lado) + " a ANTI JOIN " +
                                     comillas(otro) + " b ON b.k = a.k WHERE a.k IS NOT NULL ORDER BY x LIMIT 5");
}

Resultado<Coincidencias> contar_coincidencias(MapasClave& m, const Limpieza& l) {
  if (const Coincidencias* c = conteo_sabido(m, l)) return *c;
  auto n = consultar_enteros(
      m.conexion,
      "WITH l AS (SELECT " + clave_calculo_izq(m, l) + " AS k, sum(n) AS n FROM " + comillas(m.izq) +
          " GROUP BY 1), r AS (SELECT DISTINCT " + clave_calculo_der(m, l) + " AS k FROM " + comillas(m.der) +
          ") SELECT coalesce(sum(l.n), 0)::BIGINT, coalesce(sum(l.n) FILTER (WHERE l.k IS NULL), 0)::BIGINT, "
          "coalesce(sum(l.n) FILTER (WHERE l.k IS NOT NULL AND r.k IS NULL), 0)::BIGINT FROM l LEFT JOIN r ON l.k = r.k",
      3);
  if (!n) return n.fallo();
  Coincidencias c{cuenta((*n)[0]), cuenta((*n)[1]), cuenta((*n)[2])};
  recordar_conteo(m, l, c);
  return c;
}

Resultado<ConteoPaso> contar_paso(MapasClave& m, const Limpieza& l) {
  TablasTemporales locales(m.conexion);
  std::string cl = locales.nueva("cl");
  std::string cr = locales.nueva("cr");
  std::string alias = unir_alias(m);
  if (lleva_clave(m, l)) {
    // The key tables already hold these cleaned keys.
    cl = m.izq;
    cr = m.der;
  } else {
    HK_PROBAR(engine_execute_batch(
        m.conexion, "CREATE OR REPLACE TEMP TABLE " + comillas(cl) + " AS SELECT " + alias + ", n, " +
                        clave_calculo_izq(m, l) + " AS k FROM " + comillas(m.izq) + "; CREATE OR REPLACE TEMP TABLE " +
                        comillas(cr) + " AS SELECT " + alias + ", n, " + clave_calculo_der(m, l) + " AS k FROM " +
                        comillas(m.der) + ";"));
  }
  ConteoPaso c;
  auto n = consultar_enteros(m.conexion, sql_conteo_claves(cl, cr), 8);
  if (!n) return n.fallo();
  c.filas_izq = cuenta((*n)[0]);
  c.vacias_izq = cuenta((*n)[1]);
  c.solas_izq = cuenta((*n)[2]);
  c.producto = cuenta((*n)[3]);
  recordar_conteo(m, l, Coincidencias{c.filas_izq, c.vacias_izq, c.solas_izq});
  c.filas_der = cuenta((*n)[4]);
  c.vacias_der = cuenta((*n)[5]);
  c.solas_der = cuenta((*n)[6]);
  c.repetidas_der = cuenta((*n)[7]);
  auto ei = ejemplos_sin_pareja(m, cl, cr);
  if (!ei) return ei.fallo();
  c.ejemplos_izq = std::move(*ei);
  auto ed = ejemplos_sin_pareja(m, cr, cl);
  if (!ed) return ed.fallo();
  c.ejemplos_der = std::move(*ed);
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
    if (n->solas < solas_izq)
      r.push_back({std::string(c.causa), std::string(c.explicacion), solas_izq - n->solas});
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
