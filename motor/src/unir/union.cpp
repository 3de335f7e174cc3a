#include "unir/union.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "leer/tabla_texto.h"
#include "unir/conteo_cadena.h"
#include "unir/salidas.h"

namespace hk {

namespace {

Fallo sin_tabla(std::string_view id) { return fallo("No open file with id " + std::string(id) + "."); }

uint64_t a_cuenta(double x) {
  if (!(x > 0)) return 0;
  if (x >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(x);
}

std::string con_comas(uint64_t n) {
  std::string d = std::to_string(n);
  std::string r;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0 && (d.size() - i) % 3 == 0) r += ',';
    r += d[i];
  }
  return r;
}

OrdenFecha primera_orden(const std::vector<OrdenFecha>& ordenes) {
  for (const auto& o : ordenes)
    if (o) return o;
  return std::nullopt;
}

std::string unir_alias(const MapasClave& m) {
  std::string r;
  for (size_t i = 0; i < m.alias.size(); ++i) r += (i ? ", " : "") + m.alias[i];
  return r;
}

bool tiene_columna(const Tabla& t, std::string_view c) {
  return std::find(t.columnas.begin(), t.columnas.end(), c) != t.columnas.end();
}

std::string unir_con(const std::vector<std::string>& partes, std::string_view sep) {
  std::string r;
  for (size_t i = 0; i < partes.size(); ++i) {
    if (i) r += sep;
    r += partes[i];
  }
  return r;
}

// The checks of a plan, in order; the first failure is the answer.
Resultado<void> revisar_plan(const Sesion& s, const Plan& plan) {
  if (!s.buscar(plan.base)) return sin_tabla(plan.base);
  if (plan.pasos.empty()) return fallo("Choose a file to join with.");
  std::vector<std::string> cadena{plan.base};
  for (size_t i = 0; i < plan.pasos.size(); ++i) {
    const Paso& p = plan.pasos[i];
    std::string n = std::to_string(i + 1);
    const Tabla* tabla = s.buscar(p.tabla);
    if (!tabla) return sin_tabla(p.tabla);
    const Tabla* contra = s.buscar(p.contra);
    if (!contra) return sin_tabla(p.contra);
    auto en_cadena = [&](const std::string& id) { return std::find(cadena.begin(), cadena.end(), id) != cadena.end(); };
    if (en_cadena(p.tabla)) return fallo("Join " + n + ": “" + tabla->nombre + "” is already in the chain.");
    if (!en_cadena(p.contra)) return fallo("Join " + n + ": “" + contra->nombre + "” is not in the chain yet.");
    if (p.claves.empty()) return fallo("Join " + n + ": choose the field to join on.");
    for (const auto& k : p.claves) {
      if (!tiene_columna(*contra, k.izq))
        return fallo("Join " + n + ": “" + contra->nombre + "” has no column “" + k.izq + "”.");
      if (!tiene_columna(*tabla, k.der))
        return fallo("Join " + n + ": “" + tabla->nombre + "” has no column “" + k.der + "”.");
    }
    cadena.push_back(p.tabla);
  }
  return exito();
}

bool conserva_izq(TipoUnion t) { return t == TipoUnion::left || t == TipoUnion::full; }
bool conserva_der(TipoUnion t) { return t == TipoUnion::right || t == TipoUnion::full; }

}  // namespace

std::string mensaje_union_grande(double e) {
  double n;
  if (!(e >= 100)) {
    n = std::round(e);
  } else {
    double escala = std::pow(10.0, std::floor(std::log10(e)) - 1);
    n = std::round(e / escala) * escala;
  }
  return "This join would create about " + con_comas(a_cuenta(n)) +
         " rows (the same key repeats many times in both files). Check the key fields — you may need a more "
         "specific key.";
}

bool es_grande(double e, uint64_t mayor) {
  return e > 20000000.0 || (e > 1000000.0 && e > 5.0 * static_cast<double>(mayor));
}

std::string condicion_on(const std::vector<std::string>& alias, std::string_view tabla,
                         const std::vector<std::string>& columnas, std::string_view mapa) {
  std::vector<std::string> partes;
  for (size_t i = 0; i < alias.size() && i < columnas.size(); ++i)
    partes.push_back(comillas(tabla) + "." + comillas(columnas[i]) + " IS NOT DISTINCT FROM " + comillas(mapa) + "." +
                     alias[i]);
  return unir_con(partes, " AND ");
}

Resultado<ResultadoUnion> unir_plan(Sesion& s, const Plan& plan, bool permitir_grande) {
  HK_PROBAR(revisar_plan(s, plan));

  std::vector<Salida> salidas;
  if (plan.columnas && !plan.columnas->empty()) {
    salidas = *plan.columnas;
    // The database would rename a repeated name silently; the answer would then name columns
    // that the result does not have.
    if (auto rep = nombre_repetido(salidas))
      return fallo("Two fields are named “" + *rep + "”. Give each one a different name.");
  } else {
    std::vector<std::string> cadena{plan.base};
    for (const auto& p : plan.pasos) cadena.push_back(p.tabla);
    auto def = salidas_por_defecto(s, cadena);
    if (!def) return def.fallo();
    salidas = std::move(*def);
  }
  if (salidas.size() > kMaxColumnas)
    return fallo("This join would have " + con_comas(salidas.size()) +
                 " columns; a result can have up to 16,000. Choose fewer columns.");

  std::vector<MapasClave> mapas;
  std::vector<ResumenPaso> resumenes;
  std::vector<uint64_t> productos;
  for (const auto& p : plan.pasos) {
    auto m = crear_mapas_clave(s, p, true);
    if (!m) return m.fallo();
    auto c = contar_paso(*m, p.limpieza);
    if (!c) return c.fallo();
    ResumenPaso r;
    r.contra = p.contra;
    r.tabla = p.tabla;
    r.filas_izq = c->filas_izq;
    r.filas_der = c->filas_der;
    r.solas_izq = c->solas_izq;
    r.solas_der = c->solas_der;
    r.vacias_izq = c->vacias_izq;
    r.vacias_der = c->vacias_der;
    r.unidas_izq = c->filas_izq - c->vacias_izq - c->solas_izq;
    r.unidas_der = c->filas_der - c->vacias_der - c->solas_der;
    r.repetidas_der = c->repetidas_der;
    r.filas_estimadas = c->producto + (conserva_izq(p.tipo) ? c->vacias_izq + c->solas_izq : 0) +
                        (conserva_der(p.tipo) ? c->vacias_der + c->solas_der : 0);
    if (p.limpieza.fechas) {
      r.orden_fecha_izq = primera_orden(m->orden_izq);
      r.orden_fecha_der = primera_orden(m->orden_der);
    }
    auto sug = sugerir_limpiezas(*m, p.limpieza, c->solas_izq);
    if (!sug) return sug.fallo();
    r.sugerencias = std::move(*sug);
    r.ejemplos_izq = std::move(c->ejemplos_izq);
    r.ejemplos_der = std::move(c->ejemplos_der);
    resumenes.push_back(std::move(r));
    productos.push_back(c->producto);
    mapas.push_back(std::move(*m));
  }

  double e = static_cast<double>(s.buscar(plan.base)->filas);
  uint64_t mayor = s.buscar(plan.base)->filas;
  for (size_t i = 0; i < plan.pasos.size(); ++i) {
    const Paso& p = plan.pasos[i];
    const ResumenPaso& r = resumenes[i];
    double f = static_cast<double>(r.filas_izq);
    double pl = static_cast<double>(productos[i] + (conserva_izq(p.tipo) ? r.vacias_izq + r.solas_izq : 0));
    double der = conserva_der(p.tipo) ? static_cast<double>(r.vacias_der + r.solas_der) : 0.0;
    e = der + (f == 0 ? 0.0 : e * pl / f);
    mayor = std::max({mayor, s.buscar(p.contra)->filas, s.buscar(p.tabla)->filas});
  }
  // With more than one step the estimate above assumes that every chain row carries the average
  // fan-out; a key repeated across steps multiplies beyond it. The rows are counted exactly,
  // unless no added table repeats a key: then no chain row ever gains more than one partner.
  const bool repite =
      std::any_of(resumenes.begin(), resumenes.end(), [](const ResumenPaso& r) { return r.repetidas_der > 0; });
  if (!permitir_grande && plan.pasos.size() > 1 && repite) {
    for (auto& m : mapas) HK_PROBAR(asegurar_izq(m));
    auto exacta = contar_filas_cadena(s, plan, mapas);
    if (!exacta) return exacta.fallo();
    e = *exacta;
  }
  if (!permitir_grande && es_grande(e, mayor)) return fallo(mensaje_union_grande(e));

  std::string from = comillas(plan.base);
  for (size_t i = 0; i < plan.pasos.size(); ++i) {
    const Paso& p = plan.pasos[i];
    const MapasClave& m = mapas[i];
    // The left map keeps only the raw keys whose cleaned key has a partner on the right: a chain
    // row whose key is not in it gets no cleaned key, which pairs with nothing, as its own
    // cleaned key would not either; the lookup of every chain row then probes a small table.
    // When the step keeps no unmatched row of the added table, the right map keeps only the keys
    // of the left map too.
    std::string mapa_izq = m.mapa_izq, mapa_der = m.mapa_der;
    std::string alias = unir_alias(m);
    std::string fuente_der;  // the right map in the FROM clause when it is not a table of its own
    std::string sql = "CREATE OR REPLACE TEMP TABLE " + comillas(mapa_izq) + " AS ";
    if (lleva_clave(m, p.limpieza)) {
      // The left key table knows which of its keys have a partner, unless the counts made the
      // left map already.
      if (m.mapa_izq_hecho)
        sql.clear();
      else
        sql += "SELECT " + alias + ", k FROM " + comillas(m.izq) + " WHERE nb IS NOT NULL;";
      if (conserva_der(p.tipo))
        mapa_der = m.der;
      else
        fuente_der = "(SELECT " + alias + ", k FROM " + comillas(m.der) + " WHERE k IN (SELECT k FROM " +
                     comillas(mapa_izq) + ")) AS " + comillas(mapa_der);
    } else {
      std::string con_alias;
      for (const auto& a : m.alias) con_alias += (con_alias.empty() ? "" : ", ") + ("a." + a);
      sql = "CREATE OR REPLACE TEMP TABLE " + comillas(mapa_der) + " AS SELECT " + alias + ", " +
            clave_calculo_der(m, p.limpieza) + " AS k FROM " + comillas(m.der) + "; " + sql + "SELECT " + con_alias +
            ", a.k FROM (SELECT " + alias + ", " + clave_calculo_izq(m, p.limpieza) + " AS k FROM " + comillas(m.izq) +
            ") a SEMI JOIN " + comillas(mapa_der) + " b ON a.k = b.k;";
    }
    if (!sql.empty()) HK_PROBAR(engine_execute_batch(s.conexion(), sql));
    std::vector<std::string> izq, der;
    for (const auto& k : p.claves) {
      izq.push_back(k.izq);
      der.push_back(k.der);
    }
    std::string cond_izq = condicion_on(m.alias, p.contra, izq, mapa_izq);
    std::string cond_der = condicion_on(m.alias, p.tabla, der, mapa_der);
    from = from + " LEFT JOIN " + comillas(mapa_izq) + " ON " + cond_izq + " " + std::string(palabras_sql(p.tipo)) +
           " (" + comillas(p.tabla) + " INNER JOIN " + (fuente_der.empty() ? comillas(mapa_der) : fuente_der) + " ON " +
           cond_der + ") ON " + comillas(mapa_izq) + ".k = " + comillas(mapa_der) + ".k";
  }
  HK_PROBAR(engine_execute_batch(s.conexion(), "CREATE OR REPLACE TABLE " + comillas(kTablaResultado) + " AS SELECT " +
                                                   unir_con(columnas_select(salidas), ", ") + " FROM " + from));
  mapas.clear();

  ResultadoUnion ru;
  auto filas = contar_filas(s, kTablaResultado);
  if (!filas) return filas.fallo();
  ru.filas = *filas;
  ru.columnas = nombres_de_salidas(salidas);
  ru.fuentes = fuentes_de_salidas(salidas);
  ru.pasos = std::move(resumenes);
  return ru;
}

}  // namespace hk
