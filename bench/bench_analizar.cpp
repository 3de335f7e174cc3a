// `analizar` without a plan against DuckDB's SUMMARIZE of the same table, measured in the same
// run, for a long table of realistic mixed columns and for a one-row table of many columns.
//   bench_analizar [filas] [columnas_ancha] [vueltas]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "abrir_motor.h"
#include "analizar/perfil.h"
#include "base/motor_sql.h"
#include "medicion.h"
#include "sesion_bench.h"
#include "unir/diagnostico.h"

namespace {

using namespace hk;

using bench::ejecutar;
using bench::exigir;
using bench::registrar;

// The columns of a table as an export of a clinic or an office system would have them: ids,
// codes with leading zeros, amounts, dates of several shapes, names, yes/no, blanks.
const char* const kColumnasMixtas[] = {
    "(range + 1)::VARCHAR",
    "lpad((range % 40000)::VARCHAR, 7, '0')",
    "((range * 37) % 100000 / 100.0)::VARCHAR",
    "strftime(DATE '1940-01-01' + ((range * 13) % 30000)::INTEGER, '%d/%m/%Y')",
    "strftime(DATE '2015-01-01' + ((range * 7) % 3000)::INTEGER, '%Y-%m-%d')",
    "strftime(DATE '2018-01-01' + ((range * 11) % 2000)::INTEGER, '%m/%d/%y')",
    "strftime(DATE '2019-01-01' + ((range * 3) % 1500)::INTEGER, '%d-%b-%Y')",
    "['Ana','Luis','María','José','Sofía','Wei','Olga','Tomás'][range % 8 + 1] || ' ' || "
    "['García','Smith','Núñez','Okafor','Rossi','Kowalski'][range % 6 + 1]",
    "CASE WHEN range % 3 = 0 THEN 'Yes' WHEN range % 3 = 1 THEN 'No' ELSE 'yes' END",
    "CASE WHEN range % 7 = 0 THEN NULL WHEN range % 7 = 1 THEN '' WHEN range % 7 = 2 THEN '  ' "
    "ELSE ' ' || (range % 500)::VARCHAR || ' ' END",
    "CASE WHEN range % 4 = 0 THEN 'F' ELSE 'M' END",
    "lpad((range % 99999)::VARCHAR, 5, '0') || '-' || lpad((range % 9999)::VARCHAR, 4, '0')",
    "'Calle ' || (range % 900)::VARCHAR || ' #' || (range % 77)::VARCHAR",
    "(range % 120)::VARCHAR",
    "format('{:,}', (range * 101) % 10000000)",
    "CASE WHEN range % 5 = 0 THEN NULL ELSE ((range % 300) / 10.0 + 35)::VARCHAR END",
    "'user' || (range % 20000)::VARCHAR || '@example.org'",
    "strftime(TIMESTAMP '2020-01-01 00:00:00' + to_seconds((range * 97) % 90000000), '%Y-%m-%d %H:%M:%S')",
    "CASE WHEN range % 2 = 0 THEN 'true' ELSE 'false' END",
    "upper(md5((range % 5000)::VARCHAR))[1:8]",
};

// Seconds of one series of runs. The least and greatest are printed beside the median to show how
// far the runs scattered.
struct Medida {
  double mediana = 0, menor = 0, mayor = 0;
};

// Sorts a copy, so the caller's times keep the order they were measured in. The median is the
// element at half the size, which for an even count is the upper of the two middle ones: of 4 runs
// it is t[2], of 5 also t[2]. The list must hold at least one time, since there is no first,
// middle or last element otherwise.
Medida medir(const std::vector<double>& tiempos) {
  std::vector<double> t = tiempos;
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2], t.front(), t.back()};
}

// Runs `analizar` and SUMMARIZE in turn, `vueltas` times each, and prints their medians.
void comparar(Sesion& s, const std::string& etiqueta, int vueltas) {
  std::vector<double> a, b;
  Diagnostico d;
  // The two sides alternate inside each round instead of running in two blocks, so a slow stretch
  // of the machine or a warming cache weighs on both.
  for (int i = 0; i < vueltas; ++i) {
    // d is overwritten in each round and only the last diagnosis survives. It serves for the
    // column count printed below, a sign that the profile really covered the table.
    a.push_back(bench::segundos([&] { d = exigir(diagnosticar_plan(s, {"t1"}, {})); }));
    b.push_back(bench::segundos([&] { ejecutar(s, "SUMMARIZE t1"); }));
  }
  Medida ma = medir(a), mb = medir(b);
  std::printf("%s: analizar without plan %.3f s (%.3f-%.3f), SUMMARIZE %.3f s (%.3f-%.3f), %d runs\n", etiqueta.c_str(),
              ma.mediana, ma.menor, ma.mayor, mb.mediana, mb.menor, mb.mayor, vueltas);
  // The ratio is taken between the medians, not between single rounds. A diagnosis with no tables
  // prints 0 columns instead of reading d.tablas[0].
  std::printf("  ratio %.2f (goal <= 5); columns profiled %zu\n", ma.mediana / mb.mediana,
              d.tablas.empty() ? size_t{0} : d.tablas[0].columnas.size());
}

// The former road, each column's own two statements one after another, over the first
// `cuantas` columns.
double columna_a_columna(Sesion& s, const std::vector<std::string>& nombres, size_t cuantas) {
  // The row count comes from the first open table of the session, so t1 must be registered there
  // before this function is called.
  uint64_t filas = s.abiertas.front().filas;
  return bench::segundos([&] {
    // The loop stops at the shorter of the two limits, so asking for more columns than the table
    // has is harmless.
    for (size_t i = 0; i < cuantas && i < nombres.size(); ++i)
      exigir(perfilar_columna_sola(s, "t1", nombres[i], filas));
  });
}

// Each expression of kColumnasMixtas becomes one column, c0 to c19, computed from the row number
// that range() yields, so two runs with the same row count measure the same data.
void larga(uint64_t filas, int vueltas) {
  Sesion s = exigir(abrir_motor());
  std::string sel;
  std::vector<std::string> nombres;
  for (size_t i = 0; i < std::size(kColumnasMixtas); ++i) {
    nombres.push_back("c" + std::to_string(i));
    // The comma goes before each column but the first, and the alias is the name just added to
    // nombres, which keeps the list and the table in the same order.
    sel += (i ? ", " : "") + std::string(kColumnasMixtas[i]) + " AS " + nombres.back();
  }
  ejecutar(s, "CREATE TABLE t1 AS SELECT " + sel + " FROM range(" + std::to_string(filas) + ")");
  // Has to come after the table is created and before comparar and columna_a_columna, which look
  // t1 up through the session.
  registrar(s, "t1", nombres);
  comparar(s, std::to_string(filas) + " rows x " + std::to_string(nombres.size()) + " columns", vueltas);
  std::printf("  each column's own two statements, one after another (before): %.3f s\n",
              columna_a_columna(s, nombres, nombres.size()));
}

// Measures the cost per column with almost no data: with one row, whatever time is spent comes
// from the number of columns. A session of its own lets it use the name t1 again.
void ancha(int columnas, int vueltas) {
  Sesion s = exigir(abrir_motor());
  std::string sel;
  std::vector<std::string> nombres;
  for (int i = 0; i < columnas; ++i) {
    nombres.push_back("Field " + std::to_string(i));
    // One row: the same kinds of value as the long table, as constants.
    const char* valores[] = {"'10452'",
                             "'0004521'",
                             "'512.37'",
                             "'13/04/1987'",
                             "'2021-06-30'",
                             "'06/30/21'",
                             "'30-Jun-2021'",
                             "'María Núñez'",
                             "'Yes'",
                             "'  '",
                             "'F'",
                             "'04521-0042'",
                             "'Calle 12 #4'",
                             "'87'",
                             "'1,234,567'",
                             "NULL::VARCHAR",
                             "'user42@example.org'",
                             "'2021-06-30 14:05:00'",
                             "'true'",
                             "'AB12CD34'"};
    // The 20 constants repeat along the columns, so columns 0, 20 and 40 all hold '10452', and
    // 2000 columns hold each constant 100 times. The alias is quoted because names such as Field 7
    // contain a blank.
    sel += (i ? ", " : "") + std::string(valores[i % std::size(valores)]) + " AS \"" + nombres.back() + "\"";
  }
  ejecutar(s, "CREATE TABLE t1 AS SELECT " + sel);
  registrar(s, "t1", nombres);
  comparar(s, "1 row x " + std::to_string(columnas) + " columns", vueltas);
  // Going column by column over thousands of columns would take too long, so at most 100 are timed
  // and the total is scaled up. If 100 of 2000 columns take 0.5 s, the line reports 0.5 * 2000 /
  // 100 = 10 s.
  size_t muestra = std::min<size_t>(100, nombres.size());
  double antes = columna_a_columna(s, nombres, muestra);
  std::printf("  each column's own two statements (before): %.3f s for %zu columns, about %.1f s for all\n", antes,
              muestra, antes * static_cast<double>(nombres.size()) / static_cast<double>(muestra));
}

// The default applies only when the argument is absent. Text that does not begin with a number is
// read by strtoull as 0, not as the default.
uint64_t argumento(int argc, char** argv, int i, uint64_t defecto) {
  return argc > i ? std::strtoull(argv[i], nullptr, 10) : defecto;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t filas = argumento(argc, argv, 1, 1000000);
  int columnas = static_cast<int>(argumento(argc, argv, 2, 2000));
  int vueltas = static_cast<int>(argumento(argc, argv, 3, 5));
  // The session of the long table ends before the wide one starts. The peak printed at the end is
  // still that of the whole process, so it belongs to whichever of the two needed more memory.
  larga(filas, vueltas);
  ancha(columnas, vueltas);
  std::printf("peak resident memory %llu KiB\n", static_cast<unsigned long long>(bench::pico_residente_kib()));
  return 0;
}
