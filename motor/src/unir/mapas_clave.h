// Key maps of a join step: each side reduced to one row per distinct raw key combination with
// its row count, and the match counts, unmatched samples and suggested cleanups computed on
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/consultas.h"
#include "base/resultado.h"
#include "base/sesion.h"
#include "base/tablas_temporales.h"
#include "unir/plan.h"

namespace hk {

using OrdenFecha = std::optional<std::string>;

// Left rows under one cleanup: all, with an empty key, with a key that has no partner.
struct Coincidencias {
  uint64_t total = 0, vacias = 0, solas = 0;
  uint64_t unidas() const { return total - vacias - solas; }
};

// The key maps of one step. Owns its four scratch tables: they are dropped with the object.
struct MapasClave {
  std::string izq;
  std::string der;
  std::string mapa_izq;
  std::string mapa_der;
  std::vector<std::string> alias;  // quoted "k0", "k1", …
  std::vector<OrdenFecha> orden_izq;
  std::vector<OrdenFecha> orden_der;
  duckdb_connection conexion = nullptr;
  // The cleanups that change at least one key of either side, once measured: the others can be
  // left out of any count without changing a cleaned key.
  std::optional<Limpieza> efectivas;
  // The cleanups whose cleaned key the key tables izq and der carry in their column k. The left
  // key table then also carries, in its column nb, the number of right rows whose cleaned key
  // equals its own (NULL when there is none).
  std::optional<Limpieza> limpias;
  // The left key table may be left to be made until something needs it (see crear_mapas_clave):
  // then izq does not exist yet, and the left table and its key columns say how to make it.
  bool izq_pendiente = false;
  std::string tabla_izq;
  std::vector<std::string> columnas_izq;
  // The right key table carries the column cambia: per raw key, bit i set when the cleanup of
  // row i of the cleanup table may change it (the cleanups of `limpias` are not tested).
  bool der_con_cambios = false;
  // The left map was made with the counts of the step.
  bool mapa_izq_hecho = false;
  // Left counts already taken, by cleanup.
  std::vector<std::pair<Limpieza, Coincidencias>> conteos;
  TablasTemporales tablas;
};

struct Sugerencia {
  std::string causa;
  std::string explicacion;
  uint64_t filas = 0;

  bool operator==(const Sugerencia&) const = default;
};

// The counts of one step under its cleanups.
struct ConteoPaso {
  uint64_t filas_izq = 0, filas_der = 0;
  uint64_t vacias_izq = 0, vacias_der = 0;
  uint64_t solas_izq = 0, solas_der = 0;
  uint64_t producto = 0;
  uint64_t repetidas_der = 0;
  std::vector<std::string> ejemplos_izq, ejemplos_der;
};

// With `izq_a_demanda`, a step of one key pair without the date cleanup whose left keys are
// mostly distinct leaves its left key table to be made by asegurar_izq when a count needs it:
// the step's own counts and the left map are then taken from the left table's rows, which
// spares grouping them. Every count, sample and map comes out the same either way.
Resultado<MapasClave> crear_mapas_clave(const Sesion& s, const Paso& paso, bool izq_a_demanda = false);
// Makes the left key table (with its cleaned keys and partners) and its date orders when they
// were left to be made; does nothing otherwise.
Resultado<void> asegurar_izq(MapasClave& m);
Resultado<std::vector<OrdenFecha>> ordenes_fecha(const MapasClave& m, std::string_view tabla);

std::string expresion_clave_izq(const MapasClave& m, const Limpieza& l);
std::string expresion_clave_der(const MapasClave& m, const Limpieza& l);

// Whether the key tables already carry the cleaned keys of `l` in their column k.
bool lleva_clave(const MapasClave& m, const Limpieza& l);
// Measures `efectivas` (one scan of each key table); does nothing when already measured. The
// cleanups of `supuestas` are taken as effective without a test: callers pass the cleanups that
// every count they will ask for contains.
Resultado<void> medir_efectivas(MapasClave& m, const Limpieza& supuestas = {});
// `l` without the cleanups known to change no key: the same cleaned keys on both sides.
Limpieza limpieza_efectiva(const MapasClave& m, const Limpieza& l);
// The cleaned key of a side as the counts and map tables compute it over that side's key table:
// the same value as expresion_clave_izq/der for every key, taken from the column k when the key
// table carries it, else with the cleanups that change nothing left out and the date parsing
// skipped for values that cannot be dates.
std::string clave_calculo_izq(const MapasClave& m, const Limpieza& l);
std::string clave_calculo_der(const MapasClave& m, const Limpieza& l);

// Counts are remembered in `m`: a cleanup that gives the same keys as one already counted costs
// no query.
Resultado<Coincidencias> contar_coincidencias(MapasClave& m, const Limpieza& l);
Resultado<ConteoPaso> contar_paso(MapasClave& m, const Limpieza& l);
Resultado<std::vector<Sugerencia>> sugerir_limpiezas(MapasClave& m, const Limpieza& l, uint64_t solas_izq);
void borrar_mapas_clave(MapasClave& m);

// "(SELECT k, sum(n) AS n FROM {} GROUP BY k)".
std::string subconsulta_claves(std::string_view tabla);
// The counts of side a against side b, each a table of key columns, n and its cleaned key k, in
// one row: rows, rows with an empty key, rows whose key has no partner in b, and the matched
// product (0 unless `con_producto`). The step counts come from cheaper queries that give the
// same numbers; this plain form is what they are checked against.
std::string sql_conteo_claves(std::string_view a, std::string_view b, bool con_producto);
Resultado<std::vector<std::string>> ejemplos_sin_pareja(const MapasClave& m, std::string_view lado,
                                                        std::string_view otro);

}  // namespace hk
