/*
 * Judges a join plan step by step and words the result for the user. diagnosticar_plan profiles
 * the listed tables first, and chequear_paso reuses those profiles before it takes new ones. Each
 * step builds its key maps once, then counts matches on them under several cleanup sets to find
 * the suggestion. Warnings, rating and row estimate come after that search because they depend on
 * the set it picks. The first failure ends the whole diagnosis and is returned instead of a
 * partial result.
 */
#include "unir/diagnostico.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/sql_texto.h"
#include "base/unicode.h"
#include "unir/expresion_limpieza.h"
#include "unir/mapas_clave.h"
#include "unir/union.h"

namespace hk {

namespace {

// `causa` holds a cleanup name spelled as in tabla_limpiezas, since chequear_paso pairs warnings
// with table rows by comparing the two texts.
struct Aviso {
  std::string_view causa;
  std::string texto;
};

uint64_t fechas(const FormasColumna& f) { return f.fecha_iso + f.fecha_us + f.fecha_otra; }

// The cleanup warnings of one key pair (each tied to its cause), and its kind warning if any.
std::pair<std::vector<Aviso>, std::optional<std::string>> avisos_de_par(const PerfilColumna& a,
                                                                        const PerfilColumna& b) {
  std::string etiqueta =
      a.nombre == b.nombre ? "“" + a.nombre + "” (both files)" : "“" + a.nombre + "” and “" + b.nombre + "”";
  const FormasColumna &x = a.formas, &y = b.formas;
  // These are candidates drawn from the profiles alone. chequear_paso shows one only when its
  // cleanup is in the suggestion and not already on.
  std::vector<Aviso> r;
  if (x.espacios + y.espacios > 0)
    r.push_back({"espacios", etiqueta + ": some values have extra spaces → Trim spaces"});
  // Zeros matter here only when exactly one side has them: 00123 against 123 warns, while zeros on
  // both sides give no warning.
  if ((x.ceros > 0) != (y.ceros > 0)) {
    const PerfilColumna& con = x.ceros > 0 ? a : b;
    const PerfilColumna& sin = x.ceros > 0 ? b : a;
    std::string ejemplo = con.ejemplos.empty() ? std::string() : con.ejemplos[0];
    r.push_back({"ceros", "“" + con.nombre + "” has leading zeros (like " + ejemplo + ") and “" + sin.nombre +
                              "” doesn’t → Remove leading zeros"});
  }
  if (x.decimal_cero + y.decimal_cero > 0)
    r.push_back({"decimales", etiqueta + ": some numbers end in “.0” → Remove “.0”"});
  if (x.miles + x.cientifica + y.miles + y.cientifica > 0)
    r.push_back(
        {"numeros", etiqueta + ": numbers with thousands separators or scientific notation → Normalize numbers"});
  if (fechas(x) > 0 && fechas(y) > 0)
    r.push_back({"fechas", etiqueta + ": dates are written in different formats → Normalize dates"});
  if (x.minusculas + x.mayusculas > 0 && y.minusculas + y.mayusculas > 0)
    r.push_back({"mayusculas", etiqueta + ": upper and lower case don’t match → Ignore case"});
  std::optional<std::string> tipo;
  // Different types of one class stay silent: "code" against "integer" are both "numero", but
  // "date" against "integer" warns.
  if (a.tipo != b.tipo && clase_de_tipo(a.tipo) != clase_de_tipo(b.tipo))
    tipo = "“" + a.nombre + "” looks like " + minusculas(a.descripcion) + " but “" + b.nombre + "” looks like " +
           minusculas(b.descripcion);
  return {std::move(r), std::move(tipo)};
}

Limpieza todas() { return Limpieza{true, true, true, true, true, true}; }

struct Estimacion {
  uint64_t producto = 0, solas_izq = 0, solas_der = 0;
};

// Groups both sides by cleaned key before joining, so raw values that clean to one key count
// together: 2 and 3 rows on the left with 4 on the right give 5 * 4 = 20. A NULL key equals
// nothing, so the full join leaves its rows unpaired and they land in solas_izq or solas_der.
Resultado<Estimacion> estimar(const MapasClave& m, const Limpieza& l) {
  auto n = consultar_enteros(
      m.conexion,
      "WITH l AS (SELECT " + clave_calculo_izq(m, l) + " AS k, sum(n) AS n FROM " + comillas(m.izq) +
          " GROUP BY 1), r AS (SELECT " + clave_calculo_der(m, l) + " AS k, sum(n) AS n FROM " + comillas(m.der) +
          " GROUP BY 1) SELECT coalesce(sum(l.n * r.n) FILTER (WHERE l.k IS NOT NULL AND r.k IS NOT NULL), 0)::BIGINT, "
          "coalesce(sum(l.n) FILTER (WHERE r.k IS NULL), 0)::BIGINT, coalesce(sum(r.n) FILTER (WHERE l.k IS NULL), "
          "0)::BIGINT FROM l FULL OUTER JOIN r ON l.k = r.k",
      3);
  if (!n) return n.fallo();
  // A negative count becomes 0, as a plain conversion to unsigned would wrap it to a huge number.
  auto c = [](int64_t v) { return v < 0 ? uint64_t{0} : static_cast<uint64_t>(v); };
  return Estimacion{c((*n)[0]), c((*n)[1]), c((*n)[2])};
}

// The profile of a key column: the one already taken with its table's profile when there is
// one (same table, same column, same row count), else a new one.
Resultado<PerfilColumna> perfil_de(const Sesion& s, const std::vector<PerfilTabla>& hechos, const Tabla& t,
                                   const std::string& columna) {
  for (const auto& pt : hechos) {
    if (pt.id != t.id || pt.filas != t.filas) continue;
    for (const auto& c : pt.columnas)
      if (c.nombre == columna) return c;
  }
  return perfilar_columna(s, t.id, columna, t.filas);
}

Resultado<Chequeo> chequear_paso(const Sesion& s, const std::vector<PerfilTabla>& hechos, const Paso& p,
                                 size_t indice) {
  Chequeo ch;
  ch.paso = indice;
  ch.contra = p.contra;
  ch.tabla = p.tabla;
  const Tabla* contra = s.buscar(p.contra);
  if (!contra) return fallo("No open file with id " + p.contra + ".");
  const Tabla* tabla = s.buscar(p.tabla);
  if (!tabla) return fallo("No open file with id " + p.tabla + ".");
  if (p.claves.empty()) return fallo("Join " + std::to_string(indice + 1) + ": choose the field to join on.");
  // Position i of ch.izq and ch.der must stay the profiles of p.claves[i]: the pair warnings below
  // index them together.
  for (const auto& k : p.claves) {
    auto a = perfil_de(s, hechos, *contra, k.izq);
    if (!a) return a.fallo();
    ch.izq.push_back(std::move(*a));
    auto b = perfil_de(s, hechos, *tabla, k.der);
    if (!b) return b.fallo();
    ch.der.push_back(std::move(*b));
  }
  // Rows of the `contra` table alone; growth from earlier steps of the chain is not included.
  ch.filas_izq = contra->filas;

  std::vector<Aviso> de_pares;
  std::vector<std::string> de_tipo;
  for (size_t i = 0; i < p.claves.size(); ++i) {
    auto [limpiezas, tipo] = avisos_de_par(ch.izq[i], ch.der[i]);
    for (auto& a : limpiezas) de_pares.push_back(std::move(a));
    if (tipo) de_tipo.push_back(std::move(*tipo));
  }

  auto m = crear_mapas_clave(s, p);
  if (!m) return m.fallo();
  // With all cleanups already on, no other set is counted below, so this call is skipped.
  if (!(p.limpieza == todas())) HK_PROBAR(medir_efectivas(*m, p.limpieza));
  auto actual = contar_coincidencias(*m, p.limpieza);
  if (!actual) return actual.fallo();
  ch.unen_actual = actual->unidas();

  // The search starts from every cleanup and removes those that bring nothing, one pass in table
  // order. With 40 matches now and 100 with all, a cleanup whose removal still gives 100 goes, and
  // one whose removal gives 60 stays. When the full set gains nothing over the current one, the
  // current set remains the suggestion.
  Limpieza sugerida = p.limpieza;
  uint64_t mejor = ch.unen_actual;
  if (!(p.limpieza == todas())) {
    auto con_todas = contar_coincidencias(*m, todas());
    if (!con_todas) return con_todas.fallo();
    if (con_todas->unidas() > ch.unen_actual) {
      sugerida = todas();
      mejor = con_todas->unidas();
      for (const auto& c : tabla_limpiezas()) {
        // Flags the plan already sets are kept, so the suggestion only ever adds to the user's
        // choice.
        if (p.limpieza.*(c.bandera)) continue;
        Limpieza sin = sugerida;
        sin.*(c.bandera) = false;
        auto n = contar_coincidencias(*m, sin);
        if (!n) return n.fallo();
        // A tie also drops the cleanup, which keeps the suggestion small. Each later removal is
        // tried on the already reduced set, so the table order can decide which of two
        // interchangeable cleanups survives.
        if (n->unidas() >= mejor) {
          sugerida = sin;
          mejor = n->unidas();
        }
      }
    }
  }
  ch.unen_sugerida = mejor;
  // Zero is tested first, since no gain and no match at all would otherwise both read as "ok".
  // That rating means only that the search found no gain: 3 matches in 1000 rows are still "ok".
  if (mejor == 0) {
    ch.estado = "incompatible";
  } else if (mejor > ch.unen_actual) {
    ch.estado = "arreglable";
  } else {
    ch.estado = "ok";
    sugerida = p.limpieza;
  }
  ch.sugerida = sugerida;

  auto agregar = [&ch](std::string t) {
    if (std::find(ch.avisos.begin(), ch.avisos.end(), t) == ch.avisos.end()) ch.avisos.push_back(std::move(t));
  };
  std::string etiqueta_claves;
  for (size_t i = 0; i < p.claves.size(); ++i) etiqueta_claves += (i ? " + " : "") + ("“" + p.claves[i].izq + "”");
  // Explains just the cleanups that the suggestion adds. The counts can call for a cleanup that no
  // profile warning mentions; the table's general text then stands in, labelled with the left key
  // names.
  for (const auto& c : tabla_limpiezas()) {
    if (!(sugerida.*(c.bandera)) || p.limpieza.*(c.bandera)) continue;
    bool alguno = false;
    for (const auto& a : de_pares) {
      if (a.causa != c.causa) continue;
      alguno = true;
      agregar(a.texto);
    }
    if (!alguno) agregar(etiqueta_claves + ": " + std::string(c.explicacion) + " → " + std::string(c.accion));
  }
  for (auto& t : de_tipo) ch.avisos.push_back(std::move(t));
  // Day and month order matters only when dates get parsed, so these notes depend on the suggested
  // set and not on the current one.
  if (sugerida.fechas) {
    std::set<std::pair<std::string, std::string>> vistas;
    auto nota = [&](const std::string& columna, const OrdenFecha& orden) {
      if (!orden || (*orden != "DMY" && *orden != "ambiguous")) return;
      // A column name shared by both sides is noted once per order; if one side is DMY and the
      // other ambiguous, both notes appear.
      if (!vistas.insert({columna, *orden}).second) return;
      if (*orden == "DMY")
        ch.avisos.push_back("“" + columna + "” writes the day first (DD/MM/YYYY): its dates are read that way.");
      else
        ch.avisos.push_back("“" + columna +
                            "”: dates like 05/06/2026 could be May 6 or June 5. No number is above 12, so they’re "
                            "read as MM/DD (US). Check the file if it writes the day first.");
    };
    for (size_t i = 0; i < p.claves.size(); ++i) nota(p.claves[i].izq, m->orden_izq[i]);
    for (size_t i = 0; i < p.claves.size(); ++i) nota(p.claves[i].der, m->orden_der[i]);
  }
  if (ch.estado == "incompatible")
    ch.avisos.push_back("No row would match, even after cleaning. Check that you chose the right fields.");

  // The estimate assumes the suggestion is accepted. Unpaired rows are added only on the sides the
  // join keeps: with 20 paired, 5 left alone and 3 right alone, a left join gives 25 and a full
  // join 28.
  auto e = estimar(*m, sugerida);
  if (!e) return e.fallo();
  ch.filas_estimadas = e->producto;
  if (p.tipo == TipoUnion::left || p.tipo == TipoUnion::full) ch.filas_estimadas += e->solas_izq;
  if (p.tipo == TipoUnion::right || p.tipo == TipoUnion::full) ch.filas_estimadas += e->solas_der;
  ch.grande = es_grande(static_cast<double>(ch.filas_estimadas), std::max(contra->filas, tabla->filas));
  if (ch.grande) ch.avisos.push_back(mensaje_union_grande(static_cast<double>(ch.filas_estimadas)));
  return ch;
}

}  // namespace

// Names not listed fall through to "texto", so two unlisted types never raise a kind warning
// against each other.
std::string_view clase_de_tipo(std::string_view tipo) {
  if (tipo == "code" || tipo == "integer" || tipo == "decimal" || tipo == "number") return "numero";
  if (tipo == "date") return "fecha";
  if (tipo == "yesno") return "si_no";
  if (tipo == "empty") return "vacio";
  return "texto";
}

Resultado<Diagnostico> diagnosticar_plan(const Sesion& s, const std::vector<std::string>& ids,
                                         const std::vector<Paso>& pasos) {
  Diagnostico d;
  for (const auto& id : ids) {
    auto t = perfilar_tabla(s, id);
    if (!t) return t.fallo();
    d.tablas.push_back(std::move(*t));
  }
  // Runs after all profiles are in d.tablas, which chequear_paso searches. A key column whose
  // table is not in `ids` is profiled on its own there.
  for (size_t i = 0; i < pasos.size(); ++i) {
    auto ch = chequear_paso(s, d.tablas, pasos[i], i);
    if (!ch) return ch.fallo();
    d.chequeos.push_back(std::move(*ch));
  }
  return d;
}

}  // namespace hk
