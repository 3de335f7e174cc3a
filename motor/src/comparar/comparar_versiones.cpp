#include "comparar/comparar_versiones.h"

#include <algorithm>
#include <span>
#include <vector>

#include "base/motor_sql.h"
#include "base/plantilla_sql.h"
#include "base/sql_texto.h"
#include "base/unicode.h"
#include "comparar/consultas_comparar.h"
#include "comparar/emparejar_columnas.h"
#include "comparar/valores_distintos.h"

namespace hk {

namespace {

// Scratch tables, in the order they are dropped. The last three hold the results until they
// are put in place.
constexpr const char* kKv = "cmp__kv";
constexpr const char* kKn = "cmp__kn";
constexpr const char* kPar = "cmp__par";
constexpr const char* kCand = "cmp__cand";
constexpr const char* kIgual = "cmp__igual";
constexpr const char* kCambios = "cmp__cambios";
constexpr const char* kNuevas = "cmp__nuevas";
constexpr const char* kBorradas = "cmp__borradas";
constexpr const char* kAuxiliares[] = {kKv, kKn, kPar, kCand, kIgual};
constexpr const char* kResultados[][2] = {
    {kCambios, "cmp_cambios"}, {kNuevas, "cmp_nuevas"}, {kBorradas, "cmp_borradas"}};

Fallo sin_tabla(std::string_view id) { return fallo("No open file with id " + std::string(id) + "."); }

Fallo sin_columna(const Tabla& t, std::string_view columna) {
  return fallo("\xE2\x80\x9C" + t.nombre + "\xE2\x80\x9D has no column \xE2\x80\x9C" + std::string(columna) +
               "\xE2\x80\x9D.");
}

bool tiene_columna(const Tabla& t, std::string_view c) {
  for (const auto& x : t.columnas)
    if (x == c) return true;
  return false;
}

// Until disarmed, undoes an unfinished put-in-place and drops every scratch table, each drop
// by itself and its errors ignored, so a failed run leaves nothing of its own behind.
class GuardaComparacion {
 public:
  explicit GuardaComparacion(const Sesion& s) : s_(s) {}
  GuardaComparacion(const GuardaComparacion&) = delete;
  GuardaComparacion& operator=(const GuardaComparacion&) = delete;
  ~GuardaComparacion() {
    if (hecho_) return;
    if (en_transaccion_) (void)ejecutar_sql(s_, "ROLLBACK");
    for (const char* t : kAuxiliares) (void)ejecutar_sql(s_, rellenar("DROP TABLE IF EXISTS {}", {t}));
    for (const auto& r : kResultados) (void)ejecutar_sql(s_, rellenar("DROP TABLE IF EXISTS {}", {r[0]}));
  }
  void transaccion_abierta() { en_transaccion_ = true; }
  void desarmar() { hecho_ = true; }

 private:
  const Sesion& s_;
  bool en_transaccion_ = false;
  bool hecho_ = false;
};

Resultado<uint64_t> contar(const Sesion& s, const std::string& sql) {
  auto n = engine_query_row_i64(s.conexion(), sql);
  if (!n) return n.fallo();
  return static_cast<uint64_t>(*n < 0 ? 0 : *n);
}

bool nombre_rowid(std::string_view c) {
  static constexpr std::string_view kRowid = "rowid";
  if (c.size() != kRowid.size()) return false;
  for (size_t i = 0; i < c.size(); ++i) {
    char x = c[i] >= 'A' && c[i] <= 'Z' ? static_cast<char>(c[i] - 'A' + 'a') : c[i];
    if (x != kRowid[i]) return false;
  }
  return true;
}

// One side of the comparison. Its rows are numbered in table order by the database's row id,
// or, when a column of the data hides that id (a column named rowid in any case), by the
// comparison's own count of the rows read in table order, which the source is then read beside.
struct Lado {
  const Tabla& tabla;
  const char* claves;  // its key table
  const char* alias;   // of its rows in the candidate query
  bool por_rowid;

  Lado(const Tabla& t, const char* k, const char* a) : tabla(t), claves(k), alias(a), por_rowid(true) {
    for (const auto& c : t.columnas)
      if (nombre_rowid(c)) por_rowid = false;
  }

  // The source's rows with their number as `{alias_k}.__id` or `{alias}.rowid`, and the
  // condition that picks the row numbered `numero`.
  std::string fuente(std::string_view numero) const {
    if (por_rowid) return rellenar("{} {} ON {}.rowid = {}", {comillas(tabla.id), alias, alias, numero});
    std::string k = std::string("k") + alias;
    return rellenar("({} {} POSITIONAL JOIN {} {}) ON {}.__id = {}", {comillas(tabla.id), alias, claves, k, k, numero});
  }

  // The source's rows (columns under `alias`) with their number as __r and the items `items`.
  std::string numeradas(std::string_view items) const {
    if (por_rowid) return rellenar("SELECT {}.rowid AS __r, {} FROM {} {}", {alias, items, comillas(tabla.id), alias});
    std::string k = std::string("k") + alias;
    return rellenar("SELECT {}.__id AS __r, {} FROM {} {} POSITIONAL JOIN {} {}",
                    {k, items, comillas(tabla.id), alias, claves, k});
  }
};

// A name for an extra column beside every column of `t`: none of its names in any case.
std::string nombre_libre(const Tabla& t) {
  for (int n = 0;; ++n) {
    std::string x = "__fila" + (n ? std::to_string(n) : std::string());
    bool usado = false;
    for (const auto& c : t.columnas) usado = usado || minusculas(c) == x;
    if (!usado) return x;
  }
}

// The keys of one side, numbered in table order.
Resultado<void> tabla_claves(const Sesion& s, const Lado& l, const std::string& clave) {
  return ejecutar_sql(
      s, rellenar("CREATE OR REPLACE TABLE {} AS SELECT {} AS __id, {} AS __k FROM {}",
                  {l.claves, l.por_rowid ? "rowid" : "row_number() OVER ()", clave, comillas(l.tabla.id)}));
}

// The pairs of rows: the n-th older row of a key with the n-th newer row of the same key (when
// no key repeats on either side, the n-th is always the first). A row with a key that finds no
// partner stays with NULL on the other side; rows without a key are left out.
Resultado<void> emparejar_filas(const Sesion& s, bool sin_repetidas) {
  if (sin_repetidas)
    return ejecutar_sql(s, rellenar("CREATE OR REPLACE TABLE {} AS SELECT a.__id AS iv, b.__id AS inn FROM (SELECT "
                                    "__id, __k FROM {} WHERE __k IS NOT NULL) a FULL OUTER JOIN (SELECT __id, __k FROM "
                                    "{} WHERE __k IS NOT NULL) b ON a.__k = b.__k",
                                    {kPar, kKv, kKn}));
  return ejecutar_sql(
      s, rellenar("CREATE OR REPLACE TABLE {} AS WITH a AS (SELECT __id, __k, row_number() OVER (PARTITION BY __k "
                  "ORDER BY __id) AS __r FROM {} WHERE __k IS NOT NULL), b AS (SELECT __id, __k, row_number() OVER "
                  "(PARTITION BY __k ORDER BY __id) AS __r FROM {} WHERE __k IS NOT NULL) SELECT a.__id AS iv, "
                  "b.__id AS inn FROM a FULL OUTER JOIN b ON a.__k = b.__k AND a.__r = b.__r",
                  {kPar, kKv, kKn}));
}

// The rows of one side whose key found no partner, in table order. They are put in order from a
// materialized set, which the database sorts without first planning a compressed form of each
// column (a cost that grows faster than the number of columns).
Resultado<void> filas_sin_pareja(const Sesion& s, const char* destino, const Lado& l, std::string_view columna,
                                 std::string_view otra) {
  const std::string numero = comillas(nombre_libre(l.tabla));
  const std::string filas =
      l.por_rowid
          ? rellenar("SELECT t.*, t.rowid AS {} FROM {} t WHERE t.rowid IN (SELECT {} FROM {} WHERE {} IS NULL)",
                     {numero, comillas(l.tabla.id), columna, kPar, otra})
          : rellenar(
                "SELECT t.*, k.__id AS {} FROM {} t POSITIONAL JOIN {} k WHERE k.__id IN (SELECT {} FROM "
                "{} WHERE {} IS NULL)",
                {numero, comillas(l.tabla.id), l.claves, columna, kPar, otra});
  return ejecutar_sql(s, rellenar("CREATE OR REPLACE TABLE {} AS WITH f AS MATERIALIZED ({}) SELECT * EXCLUDE ({}) "
                                  "FROM f ORDER BY {}",
                                  {destino, filas, numero, numero}));
}

// A comparison whose larger side has at most this many rows reads the compared values of each
// side as one column of values (a few bytes of statement a column); a longer one names each
// compared cell's test (one pass over the rows for all of them). Either way a statement takes
// at most kColumnasPorSentencia columns, so that its planning and the working memory the
// database sets aside for each of its expressions stay bounded whatever the width.
constexpr uint64_t kFilasPorColumna = 2048;
constexpr uint64_t kCeldasPorSentencia = 1'000'000;
constexpr size_t kColumnasPorSentencia = 256;
constexpr size_t kColumnasEnLista = 1024;

// The candidates of pairs [desde, hasta): one struct per differing cell of a row pair.
Resultado<void> candidatas_por_fila(const Sesion& s, const PlanComparar& plan, const Lado& viejo, const Lado& nuevo,
                                    const EmparejamientoColumnas& emp, size_t desde, size_t hasta) {
  std::vector<std::string> claves_nuevas;
  for (const auto& c : plan.claves) claves_nuevas.push_back(c.der);
  std::string a = expresion_valor(plan.ignorar_espacios, "(s).x");
  std::string b = expresion_valor(plan.ignorar_espacios, "(s).y");
  std::span<const std::pair<std::string, std::string>> pares(emp.pares.data() + desde, hasta - desde);
  return ejecutar_sql(
      s,
      rellenar("INSERT INTO {} SELECT __id * {} + (s).i AS __c, __id, \"Key\", (s).f AS \"Field\", (s).x AS "
               "\"Before\", (s).y AS \"After\", {} AS __a, {} AS __b FROM (SELECT p.inn AS __id, {} AS \"Key\", "
               "unnest(list_filter([{}], lambda __e: __e IS NOT NULL)) AS s FROM {} p JOIN {} JOIN {})",
               {kCand, std::to_string(emp.pares.size()), a, b, expresion_key(claves_nuevas),
                lista_celdas(pares, plan.ignorar_espacios, desde), kPar, viejo.fuente("p.iv"), nuevo.fuente("p.inn")}));
}

// The same candidates with each side's values of pairs [desde, hasta) read as one column: a row
// per row and pair, numbered by the pair's position, joined on the row pair and that position.
Resultado<void> candidatas_por_columna(const Sesion& s, const PlanComparar& plan, const Lado& viejo, const Lado& nuevo,
                                       const EmparejamientoColumnas& emp, size_t desde, size_t hasta) {
  std::vector<std::string> claves_nuevas;
  for (const auto& c : plan.claves) claves_nuevas.push_back(c.der);
  std::string xs, ys, nombres;
  for (size_t i = desde; i < hasta; ++i) {
    const std::string coma = i == desde ? "" : ", ";
    xs += coma + rellenar("CAST(v.{} AS VARCHAR)", {comillas(emp.pares[i].first)});
    ys += coma + rellenar("CAST(n.{} AS VARCHAR)", {comillas(emp.pares[i].second)});
    nombres += coma + literal_sql(emp.pares[i].second);
  }
  const std::string posiciones =
      rellenar("unnest(range({}, {})) AS __i", {std::to_string(desde), std::to_string(hasta)});
  const std::string lado_x = viejo.numeradas(rellenar("{}, unnest([{}]) AS __x", {posiciones, xs}));
  const std::string lado_y = nuevo.numeradas(rellenar("{} AS \"Key\", {}, unnest([{}]) AS __f, unnest([{}]) AS __y",
                                                      {expresion_key(claves_nuevas), posiciones, nombres, ys}));
  std::string distintas = "x.__x IS DISTINCT FROM y.__y";
  if (plan.ignorar_espacios)
    distintas +=
        rellenar(" AND {} IS DISTINCT FROM {}", {expresion_valor(true, "x.__x"), expresion_valor(true, "y.__y")});
  return ejecutar_sql(
      s, rellenar("INSERT INTO {} SELECT p.inn * {} + y.__i AS __c, p.inn AS __id, y.\"Key\", y.__f AS \"Field\", "
                  "x.__x AS \"Before\", y.__y AS \"After\", {} AS __a, {} AS __b FROM {} p JOIN ({}) x ON x.__r = "
                  "p.iv JOIN ({}) y ON y.__r = p.inn AND y.__i = x.__i WHERE {}",
                  {kCand, std::to_string(emp.pares.size()), expresion_valor(plan.ignorar_espacios, "x.__x"),
                   expresion_valor(plan.ignorar_espacios, "y.__y"), kPar, lado_x, lado_y, distintas}));
}

// The candidate cells: paired rows whose compared values differ as text. Each is numbered by
// its newer row and its column's position.
Resultado<void> candidatas(const Sesion& s, const PlanComparar& plan, const Lado& viejo, const Lado& nuevo,
                           const EmparejamientoColumnas& emp, LecturaCeldas lectura) {
  HK_PROBAR(ejecutar_sql(s, rellenar("CREATE OR REPLACE TABLE {} (__c BIGINT, __id BIGINT, \"Key\" VARCHAR, \"Field\" "
                                     "VARCHAR, \"Before\" VARCHAR, \"After\" VARCHAR, __a VARCHAR, __b VARCHAR)",
                                     {kCand})));
  const uint64_t filas = std::max(viejo.tabla.filas, nuevo.tabla.filas);
  const bool por_columna =
      lectura == LecturaCeldas::segun_forma ? filas <= kFilasPorColumna : lectura == LecturaCeldas::por_columna;
  const size_t lote = por_columna
                          ? std::clamp<size_t>(static_cast<size_t>(kCeldasPorSentencia / std::max<uint64_t>(filas, 1)),
                                               1, kColumnasEnLista)
                          : kColumnasPorSentencia;
  for (size_t desde = 0; desde < emp.pares.size(); desde += lote) {
    const size_t hasta = std::min(emp.pares.size(), desde + lote);
    HK_PROBAR(por_columna ? candidatas_por_columna(s, plan, viejo, nuevo, emp, desde, hasta)
                          : candidatas_por_fila(s, plan, viejo, nuevo, emp, desde, hasta));
  }
  return exito();
}

// Judges every candidate cell natively and writes back the numbers of those that hold the
// same value; answers how many they were.
Resultado<uint64_t> juzgar(const Sesion& s, ContadoresEquivalencia& contadores) {
  std::vector<int64_t> iguales;
  {
    auto st = engine_prepare(s.conexion(), rellenar("SELECT __c, __a, __b FROM {}", {kCand}));
    if (!st) return st.fallo();
    auto c = engine_query(*st);
    if (!c) return c.fallo();
    for (;;) {
      auto hay = engine_rows_next(*c);
      if (!hay) return hay.fallo();
      if (!*hay) break;
      auto n = engine_row_get_i64(*c, 0);
      if (!n) return n.fallo();
      std::optional<std::string_view> a, b;
      if (!c->es_nulo(1)) a = c->texto_crudo(1);
      if (!c->es_nulo(2)) b = c->texto_crudo(2);
      if (!valores_distintos(a, b, contadores)) iguales.push_back(*n);
    }
  }
  HK_PROBAR(ejecutar_sql(s, rellenar("CREATE OR REPLACE TABLE {} (__c BIGINT)", {kIgual})));
  auto ap = engine_appender_create(s.conexion(), kIgual);
  if (!ap) return ap.fallo();
  for (int64_t n : iguales) HK_PROBAR(engine_appender_append_i64_row(*ap, n));
  HK_PROBAR(engine_appender_flush(*ap));
  return static_cast<uint64_t>(iguales.size());
}

// The candidates that are real changes: those not judged to hold the same value.
std::string cambios_reales() {
  return rellenar("(SELECT c.* FROM {} c ANTI JOIN {} i ON c.__c = i.__c)", {kCand, kIgual});
}

Resultado<std::vector<CambiosColumna>> cambios_por_columna(const Sesion& s) {
  auto st = engine_prepare(s.conexion(), rellenar("SELECT \"Field\", count(*) FROM {} GROUP BY \"Field\" ORDER BY "
                                                  "count(*) DESC, \"Field\"",
                                                  {cambios_reales()}));
  if (!st) return st.fallo();
  auto c = engine_query(*st);
  if (!c) return c.fallo();
  std::vector<CambiosColumna> r;
  for (;;) {
    auto fila = engine_rows_next_text_i64(*c);
    if (!fila) return fila.fallo();
    if (!*fila) break;
    r.push_back({(*fila)->first, static_cast<uint64_t>((*fila)->second)});
  }
  return r;
}

// Drops the scratch tables and puts the three results in place of the previous ones, all in
// one transaction.
std::string sql_poner_resultados() {
  std::string sql = "BEGIN TRANSACTION;";
  for (const char* t : kAuxiliares) sql += rellenar("DROP TABLE IF EXISTS {};", {t});
  for (const auto& r : kResultados) sql += rellenar("DROP TABLE IF EXISTS {};", {comillas(r[1])});
  for (const auto& r : kResultados) sql += rellenar("ALTER TABLE {} RENAME TO {};", {r[0], comillas(r[1])});
  return sql + "COMMIT;";
}

}  // namespace

Resultado<void> ejecutar_sql(const Sesion& s, std::string_view sql) { return engine_execute_batch(s.conexion(), sql); }

Resultado<uint64_t> contar_claves_repetidas(const Sesion& s, std::string_view tabla_claves) {
  return contar(s, rellenar("SELECT count(*) FROM (SELECT __k FROM {} WHERE __k IS NOT NULL GROUP BY __k HAVING "
                            "count(*) > 1)",
                            {tabla_claves}));
}

Resultado<uint64_t> contar_sin_clave(const Sesion& s, std::string_view tabla_claves) {
  return contar(s, rellenar("SELECT count(*) FROM {} WHERE __k IS NULL", {tabla_claves}));
}

Resultado<InformeComparacion> comparar_versiones(Sesion& s, const PlanComparar& plan, LecturaCeldas lectura) {
  const Tabla* pv = s.buscar(plan.viejo);
  if (!pv) return sin_tabla(plan.viejo);
  const Tabla* pn = s.buscar(plan.nuevo);
  if (!pn) return sin_tabla(plan.nuevo);
  if (plan.viejo == plan.nuevo) return fallo("Choose two different files to compare.");
  if (plan.claves.empty()) return fallo("Choose the field that identifies each row (for example, the ID).");
  for (const auto& c : plan.claves) {
    if (!tiene_columna(*pv, c.izq)) return sin_columna(*pv, c.izq);
    if (!tiene_columna(*pn, c.der)) return sin_columna(*pn, c.der);
  }
  const Tabla viejo = clonar_tabla(*pv);
  const Tabla nuevo = clonar_tabla(*pn);

  std::vector<std::string> claves_viejo, claves_nuevo;
  for (const auto& c : plan.claves) {
    claves_viejo.push_back(c.izq);
    claves_nuevo.push_back(c.der);
  }

  GuardaComparacion guarda(s);
  HK_PROBAR(ejecutar_sql(s, sql_macro_clave()));
  EmparejamientoColumnas emp = emparejar_columnas(columnas_sin_clave(viejo.columnas, claves_viejo),
                                                  columnas_sin_clave(nuevo.columnas, claves_nuevo));
  const Lado lado_viejo(viejo, kKv, "v"), lado_nuevo(nuevo, kKn, "n");
  HK_PROBAR(tabla_claves(s, lado_viejo, expresion_clave(plan.limpieza, claves_viejo)));
  HK_PROBAR(tabla_claves(s, lado_nuevo, expresion_clave(plan.limpieza, claves_nuevo)));

  InformeComparacion r;
  const char* claves[] = {kKv, kKn};
  uint64_t* repetidas[] = {&r.repetidas_viejo, &r.repetidas_nuevo};
  for (size_t i = 0; i < 2; ++i) {
    auto n = contar_claves_repetidas(s, claves[i]);
    if (!n) return n.fallo();
    *repetidas[i] = *n;
  }
  HK_PROBAR(emparejar_filas(s, r.repetidas_viejo == 0 && r.repetidas_nuevo == 0));
  HK_PROBAR(filas_sin_pareja(s, kNuevas, lado_nuevo, "inn", "iv"));
  HK_PROBAR(filas_sin_pareja(s, kBorradas, lado_viejo, "iv", "inn"));
  HK_PROBAR(candidatas(s, plan, lado_viejo, lado_nuevo, emp, lectura));

  ContadoresEquivalencia contadores;
  auto mismo_valor = juzgar(s, contadores);
  if (!mismo_valor) return mismo_valor.fallo();
  HK_PROBAR(ejecutar_sql(s, rellenar("CREATE OR REPLACE TABLE {} AS SELECT \"Key\", \"Field\", \"Before\", \"After\" "
                                     "FROM {} ORDER BY \"Key\", __id, \"Field\"",
                                     {kCambios, cambios_reales()})));

  auto pares = contar(s, rellenar("SELECT count(*) FROM {} WHERE iv IS NOT NULL AND inn IS NOT NULL", {kPar}));
  if (!pares) return pares.fallo();
  auto cambiadas = contar(s, rellenar("SELECT count(DISTINCT __id) FROM {}", {cambios_reales()}));
  if (!cambiadas) return cambiadas.fallo();
  r.cambiadas = *cambiadas;
  auto por_columna = cambios_por_columna(s);
  if (!por_columna) return por_columna.fallo();
  r.por_columna = std::move(*por_columna);
  uint64_t* filas[] = {&r.nuevas, &r.borradas, &r.celdas_cambiadas};
  const char* tablas[] = {kNuevas, kBorradas, kCambios};
  for (size_t i = 0; i < 3; ++i) {
    auto n = contar_filas(s, tablas[i]);
    if (!n) return n.fallo();
    *filas[i] = *n;
  }
  uint64_t* sin_clave[] = {&r.sin_clave_viejo, &r.sin_clave_nuevo};
  for (size_t i = 0; i < 2; ++i) {
    auto n = contar_sin_clave(s, claves[i]);
    if (!n) return n.fallo();
    *sin_clave[i] = *n;
  }
  r.iguales = *pares >= r.cambiadas ? *pares - r.cambiadas : 0;
  r.mismo_valor = *mismo_valor;
  r.solo_mayusculas = contadores.solo_mayusculas;
  r.vacio_vs_nulo = contadores.vacio_vs_nulo;
  r.filas_viejo = viejo.filas;
  r.filas_nuevo = nuevo.filas;
  for (const auto& p : emp.pares) r.columnas.push_back(p.second);
  r.solo_viejo = emp.solo_viejo;
  r.solo_nuevo = emp.solo_nuevo;
  r.columnas_ambiguas = emp.ambiguas;

  guarda.transaccion_abierta();
  HK_PROBAR(ejecutar_sql(s, sql_poner_resultados()));
  guarda.desarmar();
  return r;
}

}  // namespace hk
