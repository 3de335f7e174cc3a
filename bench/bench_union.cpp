// Join engine timings against plain DuckDB peers measured in the same run.
//   bench_union [filas_izq] [filas_der] [filas_perfil] [columnas_perfil] [filas_cadena]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "abrir_motor.h"
#include "analizar/perfil.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "medicion.h"
#include "sesion_bench.h"
#include "unir/diagnostico.h"
#include "unir/mapas_clave.h"
#include "unir/union.h"

namespace {

using namespace hk;

using bench::ejecutar;
using bench::exigir;
using bench::registrar;

// Each benchmark opens its own session, so tables named `t1` in one do not clash with those of
// another.
Sesion nueva() { return exigir(abrir_motor()); }

// Times a left join on padded keys, first its separate parts and then the whole against a plain
// SQL join. With 1,000,000 left and 200,000 right rows, the right keys run from K0 to K9999950 in
// steps of 50; 20,000 of them fall in the left range, leaving 980,000 left rows unmatched.
void union_grande(uint64_t fi, uint64_t fd) {
  Sesion s = nueva();
  // Left keys padded with blanks; the right side holds every 50th key, so most left keys are unmatched.
  ejecutar(s,
           "CREATE TABLE t1 AS SELECT ' K' || range || ' ' AS k, 'a' || (range % 977) AS a, (range * 7)::VARCHAR AS b "
           "FROM range(" +
               std::to_string(fi) + ")");
  ejecutar(s, "CREATE TABLE t2 AS SELECT 'K' || (range * 50) AS k, 'c' || (range % 13) AS c FROM range(" +
                  std::to_string(fd) + ")");
  registrar(s, "t1", {"k", "a", "b"});
  registrar(s, "t2", {"k", "c"});
  // Without trimming, ' K50 ' would never equal 'K50' and the join would find no matches.
  Limpieza l;
  l.espacios = true;
  Paso paso{"t1", "t2", TipoUnion::left, {{"k", "k"}}, l};
  Plan plan{"t1", {paso}, {}, false};

  // Each part is measured twice and the faster run kept, to damp the noise of a busy machine.
  double mapas = 1e9, conteos = 1e9, sugerencias = 1e9, total = 1e9, par = 1e9;
  ResultadoUnion r;
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    // A placeholder failure, there only so that the lambda has a result to assign.
    Resultado<MapasClave> m = fallo("");
    // As the join run makes them: the left key table is left to be made, the counts read the
    // left table's rows.
    mapas = std::min(mapas, bench::segundos([&] { m = crear_mapas_clave(s, paso, true); }));
    // Unwrapped outside the timed lambda; the counts and the suggestions both work on these same
    // maps.
    MapasClave mc = exigir(std::move(m));
    ConteoPaso c;
    conteos = std::min(conteos, bench::segundos([&] { c = exigir(contar_paso(mc, l)); }));
    std::vector<Sugerencia> sug;
    // Needs `c.solas_izq` from the counts, so it must come after them.
    sugerencias = std::min(sugerencias, bench::segundos([&] { sug = exigir(sugerir_limpiezas(mc, l, c.solas_izq)); }));
    if (vuelta == 0)
      std::printf("  solas_izq %llu, suggestions %zu\n", static_cast<unsigned long long>(c.solas_izq), sug.size());
  }
  // The whole join and its SQL peer alternate within each round, so a slow spell of the machine is
  // likelier to touch both.
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    total = std::min(total, bench::segundos([&] { r = exigir(unir_plan(s, plan, false)); }));
    par = std::min(
        par, bench::segundos([&] {
          // `OR REPLACE` lets the second round build the table again; the peer writes a real
          // table, so its time includes storing the rows.
          ejecutar(
              s,
              "CREATE OR REPLACE TABLE par AS SELECT t1.k AS k1, t1.a, t1.b, t2.k AS k2, t2.c FROM t1 LEFT JOIN t2 "
              "ON trim(t1.k) = trim(t2.k)");
        }));
  }
  // Printed beside the engine's own row count, so that a difference between the two joins shows.
  uint64_t filas_par = exigir(contar_filas(s, "par"));
  std::printf(
      "unir %llu x %llu (left, Trim spaces): %.3f s, rows %llu; DuckDB CTAS LEFT JOIN on trim: %.3f s, rows %llu\n",
      static_cast<unsigned long long>(fi), static_cast<unsigned long long>(fd), total,
      static_cast<unsigned long long>(r.filas), par, static_cast<unsigned long long>(filas_par));
  std::printf("  ratio %.2f (goal <= 4)\n", total / par);
  // An estimate: it subtracts the best times of separate runs from the best total, so noise can
  // shift it, even below zero when the rest is small.
  double final_ = total - mapas - conteos - sugerencias;
  std::printf(
      "  right key table %.3f s, counts and left map %.3f s, suggestions %.3f s, right map and final join (the "
      "rest) %.3f s\n",
      mapas, conteos, sugerencias, final_);
}

// Times the diagnosis of one table without join steps against two yardsticks: the profile and
// example statements of each column run one by one, and DuckDB's SUMMARIZE.
void perfil_ancho(uint64_t filas, int columnas) {
  Sesion s = nueva();
  std::string sel;
  std::vector<std::string> nombres;
  // The shapes repeat every eight columns: with 20 columns the first four are used three times and
  // the other four twice, and c8 holds the same values as c0.
  const char* formas[] = {
      "(range % 100000)::VARCHAR",
      "lpad((range % 5000)::VARCHAR, 6, '0')",
      "strftime(DATE '2020-01-01' + (range % 1500)::INTEGER, '%d/%m/%Y')",
      "'name ' || (range % 3000)",
      "((range % 10000) / 100.0)::VARCHAR",
      "CASE WHEN range % 2 = 0 THEN 'yes' ELSE 'no' END",
      "CASE WHEN range % 10 = 0 THEN NULL ELSE ' v' || (range % 700) END",
      "strftime(DATE '2020-01-01' + (range % 900)::INTEGER, '%Y-%m-%d')",
  };
  for (int i = 0; i < columnas; ++i) {
    std::string n = "c" + std::to_string(i);
    sel += (i ? ", " : "") + std::string(formas[i % 8]) + " AS " + n;
    nombres.push_back(n);
  }
  ejecutar(s, "CREATE TABLE t1 AS SELECT " + sel + " FROM range(" + std::to_string(filas) + ")");
  // The names must match those in the SELECT, in the same order, as they are listed as the table's
  // columns.
  registrar(s, "t1", nombres);

  Diagnostico d;
  double analizar = bench::segundos([&] { d = exigir(diagnosticar_plan(s, {"t1"}, {})); });
  double columna_a_columna = bench::segundos([&] {
    for (const auto& c : nombres) {
      for (const auto& sql : {sql_perfil("t1", c), sql_ejemplos("t1", c)}) {
        auto st = exigir(engine_prepare(s.conexion(), sql));
        auto cur = exigir(engine_query(st));
        // The rows are fetched and dropped, so that the time covers reading the full result and
        // not just starting the query.
        while (exigir(engine_rows_next(cur))) {
        }
      }
    }
  });
  double resumen = bench::segundos([&] { ejecutar(s, "SUMMARIZE t1"); });
  std::printf(
      "analizar without plan, %llu rows x %d columns: %.3f s; each column's own two statements one after "
      "another: %.3f s\n",
      static_cast<unsigned long long>(filas), columnas, analizar, columna_a_columna);
  std::printf("  ratio %.2f against DuckDB SUMMARIZE (%.3f s); the goal is measured by bench_analizar\n",
              analizar / resumen, resumen);
}

// Times a chain of left joins, each table joined to the one before it. Table `i` holds the
// multiples of `i` as text keys: with 200,000 rows, t1 has 0 to 199999 and t2 the even numbers up
// to 399998, so 100,000 keys of t1 find a match in t2. Keys are unique within each table, so a
// match never multiplies rows.
void cadena(uint64_t filas) {
  Sesion s = nueva();
  Plan plan{"t1", {}, {}, false};
  std::vector<std::string> ids;
  for (int i = 1; i <= 6; ++i) {
    std::string id = "t" + std::to_string(i);
    ejecutar(s, "CREATE TABLE " + id + " AS SELECT (range * " + std::to_string(i) +
                    ")::VARCHAR AS k, 'v' || range AS v" + std::to_string(i) + " FROM range(" + std::to_string(filas) +
                    ")");
    registrar(s, id, {"k", "v" + std::to_string(i)});
    ids.push_back(id);
    // The first table is the plan's base and has no step of its own, which leaves five steps for
    // six tables.
    if (i > 1)
      plan.pasos.push_back(Paso{"t" + std::to_string(i - 1), id, TipoUnion::left, {{"k", "k"}}, Limpieza{true}});
  }
  // The base is added by hand because the steps begin with the second table.
  std::vector<std::string> perfiladas{plan.base};
  for (const auto& p : plan.pasos) perfiladas.push_back(p.tabla);
  double analizar = bench::segundos([&] { exigir(diagnosticar_plan(s, perfiladas, plan.pasos)); });
  ResultadoUnion r;
  double unir = bench::segundos([&] { r = exigir(unir_plan(s, plan, false)); });
  std::printf("chain of six tables of %llu rows: analizar %.3f s, unir %.3f s (rows %llu)\n",
              static_cast<unsigned long long>(filas), analizar, unir, static_cast<unsigned long long>(r.filas));
}

// The default applies only when the argument is absent; text that does not start with a number
// reads as 0.
uint64_t argumento(int argc, char** argv, int i, uint64_t defecto) {
  return argc > i ? std::strtoull(argv[i], nullptr, 10) : defecto;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t fi = argumento(argc, argv, 1, 1000000), fd = argumento(argc, argv, 2, 200000);
  uint64_t fp = argumento(argc, argv, 3, 1000000);
  int cp = static_cast<int>(argumento(argc, argv, 4, 20));
  uint64_t fc = argumento(argc, argv, 5, 200000);
  union_grande(fi, fd);
  perfil_ancho(fp, cp);
  cadena(fc);
  // All three benchmarks share this process, so the figure is the highest point of the whole run,
  // not that of one benchmark.
  std::printf("peak resident memory %llu KiB\n", static_cast<unsigned long long>(bench::pico_residente_kib()));
  return 0;
}
