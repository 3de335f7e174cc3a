// The comparison of two versions of a table against a plain DuckDB FULL OUTER JOIN with one
// IS DISTINCT FROM test per column, measured in the same run.
//   bench_comparar [rows] [--rowid]   (--rowid: the last column of both versions is named rowid)
//   bench_comparar --ancha [columns]  (two CSVs of 5 rows and 16,000 columns by default, opened as
//                                      files: comparar's time and peak memory against its goals)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "abrir_motor.h"
#include "base/motor_sql.h"
#include "comparar/comparar_versiones.h"
#include "leer/abrir_archivo.h"
#include "medicion.h"
#include "sesion_bench.h"
#include "tabla_ancha.h"

namespace {

using namespace hk;

using bench::ejecutar;
using bench::exigir;

// Starts a new peak of resident memory (the kernel's VmHWM).
void reiniciar_pico() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

constexpr int kColumnas = 9;  // besides the key

// The value of column j of row i in the older version: numbers, dates and words.
std::string valor_viejo(int j) {
  std::string i = "range";
  if (j < 3) return "((" + i + " * " + std::to_string(7 + j) + ") % 100000 / 100.0 + 1)::VARCHAR";
  if (j < 6)
    return "strftime(DATE '2000-01-01' + ((" + i + " * " + std::to_string(3 + j) + ") % 9000)::INTEGER, '%Y-%m-%d')";
  return "'w' || ((" + i + " * " + std::to_string(11 + j) + ") % 5000)";
}

// The same value written differently: a trailing zero, the month-first date, a trailing blank.
std::string escrito_distinto(int j, const std::string& v) {
  if (j < 3) return v + " || '0'";
  if (j < 6) return "strftime(strptime(" + v + ", '%Y-%m-%d'), '%m/%d/%Y')";
  return v + " || ' '";
}

std::string nombre_columna(int j, bool rowid) {
  return rowid && j == kColumnas - 1 ? "rowid" : "c" + std::to_string(j);
}

void crear_versiones(Sesion& s, uint64_t filas, bool rowid) {
  std::string vie = "'K' || range AS id", nue = "'K' || range AS id", cols = "id";
  for (int j = 0; j < kColumnas; ++j) {
    std::string c = nombre_columna(j, rowid);
    std::string v = valor_viejo(j);
    // About 1 % of cells changed and 1 % only written differently, spread over rows and columns.
    std::string h = "hash(range, " + std::to_string(j) + ") % 100";
    vie += ", " + v + " AS " + c;
    nue += ", CASE WHEN " + h + " = 1 THEN " + v + " || 'x' WHEN " + h + " = 2 THEN " + escrito_distinto(j, v) +
           " ELSE " + v + " END AS " + c;
    cols += ", " + c;
  }
  std::string n = std::to_string(filas);
  ejecutar(s, "CREATE TABLE t1 AS SELECT " + vie + " FROM range(" + n + ")");
  // 1 % of the rows removed (every 100th), 1 % added after the last key.
  ejecutar(s, "CREATE TABLE t2 AS SELECT " + nue + " FROM range(" + n + ") WHERE range % 100 <> 50 UNION ALL SELECT " +
                  nue + " FROM range(" + n + ", " + std::to_string(filas + filas / 100) + ")");
  std::vector<std::string> nombres = {"id"};
  for (int j = 0; j < kColumnas; ++j) nombres.push_back(nombre_columna(j, rowid));
  for (const char* id : {"t1", "t2"}) {
    uint64_t f = exigir(contar_filas(s, id));
    s.abiertas.push_back(
        Tabla{id, std::string(id) + ".csv", "/bench/" + std::string(id) + ".csv", std::nullopt, nombres, f});
  }
}

std::string sql_par(bool rowid) {
  std::string celdas;
  for (int j = 0; j < kColumnas; ++j) {
    std::string c = nombre_columna(j, rowid);
    celdas += std::string(j ? ", " : "") + "CASE WHEN v." + c + " IS DISTINCT FROM n." + c + " THEN {'f': '" + c +
              "', 'x': v." + c + ", 'y': n." + c + "} END";
  }
  return "CREATE OR REPLACE TABLE par AS SELECT k, (s).f AS f, (s).x AS x, (s).y AS y FROM (SELECT coalesce(n.id, "
         "v.id) AS k, unnest(list_filter([" +
         celdas + "], e -> e IS NOT NULL)) AS s FROM t1 v FULL OUTER JOIN t2 n ON v.id = n.id)";
}

// comparar of two versions of a table of five rows and `columnas` columns opened from CSV files,
// measured once, with the peak resident memory from the start of the comparison.
int ancha(uint64_t columnas) {
  Sesion s = exigir(abrir_motor());
  std::string ids[2];
  for (int i = 0; i < 2; ++i) {
    const std::string ruta = bench::escribir_csv_ancho(i ? "nueva.csv" : "vieja.csv", 5, columnas, i == 1);
    ids[i] = exigir(abrir_archivo(s, ruta, std::nullopt)).id;
    std::filesystem::remove(ruta);
  }
  const uint64_t antes = bench::pico_residente_kib();
  reiniciar_pico();
  InformeComparacion r;
  const double t = bench::segundos([&] {
    r = exigir(comparar_versiones(s, {ids[0], ids[1], {{"id", "id"}}, {}, true}));
  });
  const uint64_t pico = bench::pico_residente_kib();
  auto u = [](uint64_t x) { return static_cast<unsigned long long>(x); };
  std::printf(
      "comparar, 5 rows x %llu columns on one key: %.3f s (goal <= 30), peak %llu MiB (goal <= 2048); "
      "peak of opening both %llu MiB\n",
      u(columnas), t, u(pico / 1024), u(antes / 1024));
  std::printf("  changed rows %llu, changed cells %llu, same value %llu, columns %zu\n", u(r.cambiadas),
              u(r.celdas_cambiadas), u(r.mismo_valor), r.columnas.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--ancha")
    return ancha(argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 16000);
  uint64_t filas = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  bool rowid = argc > 2 && std::string(argv[2]) == "--rowid";
  Sesion s = exigir(abrir_motor());
  crear_versiones(s, filas, rowid);
  PlanComparar plan{"t1", "t2", {{"id", "id"}}, {}, true};

  // Each side is measured twice and the faster run kept, to damp the noise of a busy machine.
  double nuestro = 1e9, par = 1e9;
  uint64_t pico_nuestro = 0, pico_par = 0;
  InformeComparacion r;
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    reiniciar_pico();
    nuestro = std::min(nuestro, bench::segundos([&] { r = exigir(comparar_versiones(s, plan)); }));
    pico_nuestro = std::max(pico_nuestro, bench::pico_residente_kib());
    reiniciar_pico();
    par = std::min(par, bench::segundos([&] { ejecutar(s, sql_par(rowid)); }));
    pico_par = std::max(pico_par, bench::pico_residente_kib());
  }
  uint64_t celdas_par = exigir(contar_filas(s, "par"));
  auto u = [](uint64_t x) { return static_cast<unsigned long long>(x); };
  std::printf("comparar %llu x %d columns on one key%s: %.3f s, peak %llu MiB\n", u(filas), kColumnas + 1,
              rowid ? " (a column named rowid)" : "", nuestro, u(pico_nuestro / 1024));
  std::printf(
      "  same %llu, changed rows %llu, new %llu, removed %llu, changed cells %llu, same value %llu,\n"
      "  case only %llu, blank vs null word %llu, repeated keys %llu/%llu, no key %llu/%llu, columns %zu\n",
      u(r.iguales), u(r.cambiadas), u(r.nuevas), u(r.borradas), u(r.celdas_cambiadas), u(r.mismo_valor),
      u(r.solo_mayusculas), u(r.vacio_vs_nulo), u(r.repetidas_viejo), u(r.repetidas_nuevo), u(r.sin_clave_viejo),
      u(r.sin_clave_nuevo), r.columnas.size());
  std::printf("DuckDB FULL OUTER JOIN, one IS DISTINCT FROM per column: %.3f s, differing cells %llu, peak %llu MiB\n",
              par, u(celdas_par), u(pico_par / 1024));
  std::printf("  ratio %.2f (goal <= 3)\n", nuestro / par);
  return 0;
}
