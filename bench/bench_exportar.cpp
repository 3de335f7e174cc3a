// Export speed: the CSV export against the database's own COPY, the Excel export against a
// bare writer loop (time and memory), and a masked export against a plain one.
//   bench_exportar [rows_csv=1000000] [rows_xlsx=200000]
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "abrir_motor.h"
#include "base/motor_sql.h"
#include "exportar/escritor_csv.h"
#include "exportar/exportar.h"
#include "medicion.h"
#include "sesion_bench.h"

using namespace hk;

namespace {

// The parent and its child processes write here under a fixed name, so two runs at the same time
// would share their files.
const std::filesystem::path kCarpeta = std::filesystem::temp_directory_path() / "hk-bench-exportar";

// Ten text columns shaped like a clinic's file; the same strings feed the bare writer.
std::string sql_tabla(uint64_t filas) {
  // Some values make the exporter work: a comma in nota forces quotes, and saldo holds texts that
  // a spreadsheet would take for formulas. The first matching case wins, so row 350, a multiple of
  // both 50 and 7, gets the formula, while row 14 gets -14.
  return "CREATE TABLE t1 AS SELECT "
         "'P' || lpad(i::VARCHAR, 7, '0') AS id, "
         "'Name ' || (i % 9973)::VARCHAR AS nombre, "
         "lpad(((i * 7919) % 1000000000)::VARCHAR, 9, '0') AS ssn, "
         "strftime(DATE '1930-01-01' + (i % 30000)::INTEGER, '%Y-%m-%d') AS nacido, "
         "lpad(((i * 31) % 99999)::VARCHAR, 5, '0') AS zip, "
         "((i % 105))::VARCHAR AS edad, "
         "strftime(DATE '2020-01-01' + (i % 2000)::INTEGER, '%m/%d/%Y') AS visita, "
         "CASE WHEN i % 50 = 0 THEN '=HYPERLINK(1)' WHEN i % 7 = 0 THEN '-' || (i % 1000)::VARCHAR ELSE "
         "(i % 1000)::VARCHAR || '.5' END AS saldo, "
         "CASE WHEN i % 11 = 0 THEN 'note, with comma' ELSE 'plain note ' || (i % 97)::VARCHAR END AS nota, "
         "md5(i::VARCHAR) AS hash "
         "FROM range(" +
         std::to_string(filas) + ") r(i)";
}

// Returns a session that holds t1 ready to export. Any failure ends the process, since there would
// be nothing to measure.
Sesion sesion_con_tabla(uint64_t filas) {
  auto s = abrir_motor();
  if (!s) {
    std::fprintf(stderr, "%s\n", s.error().c_str());
    std::exit(1);
  }
  auto r = engine_execute_batch(s->conexion(), sql_tabla(filas));
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    std::exit(1);
  }
  // Enters the table in the session by hand. The row count is the one asked of range(), so no
  // counting query is needed.
  s->abiertas.push_back(Tabla{"t1", "t1", "", std::nullopt, {}, filas});
  return std::move(*s);
}

void reiniciar_pico() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

// The memory resident at this moment, not the peak. The second number in statm counts pages, so it
// is multiplied by the page size: 1000 pages of 4096 bytes are 4000 KiB.
uint64_t residente_kib() {
  std::ifstream f("/proc/self/statm");
  uint64_t total = 0, residente = 0;
  f >> total >> residente;
  return residente * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

std::string leer_todo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void comprobar(const Resultado<uint64_t>& r) {
  if (!r) {
    std::fprintf(stderr, "export failed: %s\n", r.error().c_str());
    std::exit(1);
  }
}

// Runs `f` in a child process (no database threads are ever forked).
template <class F>
void en_hijo(F&& f) {
  // Empties the buffer before the fork. Otherwise the child would inherit the waiting text and
  // print it a second time with its own flush.
  std::fflush(stdout);
  pid_t p = ::fork();
  if (p == 0) {
    f();
    // Needed because _Exit does not promise to flush. It is used so that the child skips the exit
    // handlers and static destructors copied from the parent.
    std::fflush(stdout);
    std::_Exit(0);
  }
  int estado = 0;
  ::waitpid(p, &estado, 0);
}

void xlsx_programa(uint64_t filas) {
  Sesion s = sesion_con_tabla(filas);
  std::string ruta = (kCarpeta / "b.xlsx").string();
  // The reset comes after the table is built, so the peak covers the export and not the CREATE
  // TABLE. The resident size read next is the base from which the growth is printed.
  reiniciar_pico();
  uint64_t antes = residente_kib();
  // A starting value that the timed block replaces. The result has to live outside it so that the
  // check below does not count in the time.
  Resultado<uint64_t> r = fallo("");
  double t = bench::segundos([&] { r = exportar_origen(s, PeticionExport{ruta, std::nullopt, "t1"}, {}); });
  comprobar(r);
  std::printf("xlsx export   %8llu rows: %.3f s, %.0f rows/s, resident before %llu KiB, peak %llu KiB (+%lld)\n",
              static_cast<unsigned long long>(filas), t, static_cast<double>(filas) / t,
              static_cast<unsigned long long>(antes), static_cast<unsigned long long>(bench::pico_residente_kib()),
              static_cast<long long>(bench::pico_residente_kib()) - static_cast<long long>(antes));
}

void xlsx_desnudo(uint64_t filas) {
  // The same strings, made by the same rules, written straight into a constant-memory workbook.
  Sesion s = sesion_con_tabla(filas);
  auto st = engine_prepare(s.conexion(), "SELECT * FROM t1");
  auto c = engine_query(*st);
  std::vector<std::vector<std::string>> guardadas;
  std::string ruta = (kCarpeta / "d.xlsx").string();
  reiniciar_pico();
  uint64_t antes = residente_kib();
  // The rows are read from the query inside the timed block, so this side pays for fetching them
  // as the export does.
  double t = bench::segundos([&] {
    lxw_workbook_options op{};
    // In this mode libxlsxwriter holds only the current row and writes it out when a later one
    // begins. Cells must therefore be written in row order, and memory does not grow with the
    // sheet.
    op.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(ruta.c_str(), &op);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Quillmesh");
    lxw_format* b = workbook_add_format(wb);
    format_set_bold(b);
    for (lxw_col_t j = 0; j < 10; ++j) worksheet_write_string(ws, 0, j, "header", b);
    lxw_row_t fila = 0;
    std::string celda;
    while (*c->siguiente()) {
      // Advances before writing, because row 0 holds the headings and the data starts at row 1.
      ++fila;
      for (lxw_col_t j = 0; j < 10; ++j) {
        auto v = c->texto_crudo(j);
        // The library takes C strings, so the text is copied into a string that ends in a zero.
        // Using the same string for all cells spares an allocation for most of them.
        celda.assign(v.data(), v.size());
        worksheet_write_string(ws, fila, j, celda.c_str(), nullptr);
      }
    }
    // Finishes the sheet and packs the .xlsx, a large share of the work, so it belongs inside the
    // time.
    workbook_close(wb);
  });
  std::printf("bare writer   %8llu rows: %.3f s, %.0f rows/s, resident before %llu KiB, peak %llu KiB (+%lld)\n",
              static_cast<unsigned long long>(filas), t, static_cast<double>(filas) / t,
              static_cast<unsigned long long>(antes), static_cast<unsigned long long>(bench::pico_residente_kib()),
              static_cast<long long>(bench::pico_residente_kib()) - static_cast<long long>(antes));
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t filas_csv = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  uint64_t filas_xlsx = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 200000;
  std::filesystem::create_directories(kCarpeta);

  // Excel first, each run in a fresh process so that its memory is its own.
  en_hijo([&] { xlsx_desnudo(filas_xlsx); });
  en_hijo([&] { xlsx_programa(filas_xlsx); });
  // Half and double the rows, 100000 and 400000 by default. If the growth in memory stays about
  // the same across the three sizes, the export does not hold the whole table.
  en_hijo([&] { xlsx_programa(filas_xlsx / 2); });
  en_hijo([&] { xlsx_programa(filas_xlsx * 2); });

  // Must stay below the forks. A fork copies only the calling thread, so an engine opened earlier
  // would reach the child without its worker threads.
  Sesion s = sesion_con_tabla(filas_csv);
  std::string copia = (kCarpeta / "copy.csv").string();
  std::string nuestra = (kCarpeta / "ours.csv").string();
  std::string sql_copy = "COPY t1 TO '" + copia + "' (HEADER, DELIMITER ',')";
  // Starting values above any real time, so the first run replaces them. The fastest of three is
  // kept because outside noise can only make a run slower.
  double t_copy = 1e9, t_csv = 1e9, t_mask = 1e9;
  for (int i = 0; i < 3; ++i) {
    t_copy = std::min(t_copy, bench::segundos([&] { (void)engine_execute_batch(s.conexion(), sql_copy); }));
    t_csv = std::min(t_csv, bench::segundos([&] {
                       comprobar(exportar_origen(s, PeticionExport{nuestra, std::nullopt, "t1"}, OpcionesCsv{}));
                     }));
  }
  std::printf("csv  %llu rows x 10: COPY %.3f s, export (guard on) %.3f s, ratio %.2f (goal <= 1.5)\n",
              static_cast<unsigned long long>(filas_csv), t_copy, t_csv, t_csv / t_copy);

  // The same export read as one stream on one thread: the bytes must not differ.
  std::string un_hilo = (kCarpeta / "one-stream.csv").string();
  FuenteExport todo;
  todo.tabla = "t1";
  double t_uno = bench::segundos([&] {
    auto r = escribir_csv(s, todo, un_hilo, OpcionesCsv{}, RepartoCsv{.hilos = 1});
    if (!r) {
      std::fprintf(stderr, "export failed: %s\n", r.error().c_str());
      std::exit(1);
    }
  });
  // Compares with the last plain export of the loop above. It has to happen before the masked
  // exports, which write over the same file.
  std::printf("     read as one stream on one thread %.3f s; same bytes: %s\n", t_uno,
              leer_todo(un_hilo) == leer_todo(nuestra) ? "yes" : "NO");

  // Eight of the ten columns, one for each action; saldo and hash are left out. The ratio printed
  // below thus sets a narrower masked file against the full plain one.
  std::vector<ColumnaExport> columnas = {
      {"id", "id", Accion::keep},
      {"nombre", "nombre", Accion::mask},
      {"ssn", "ssn", Accion::code},
      {"visita", "visita", Accion::year},
      {"zip", "zip", Accion::zip3},
      {"edad", "edad", Accion::age90},
      {"nacido", "nacido", Accion::birthyear},
      {"nota", "nota", Accion::remove},
  };
  for (int i = 0; i < 3; ++i)
    t_mask = std::min(t_mask, bench::segundos([&] {
                        comprobar(exportar_origen(s, PeticionExport{nuestra, columnas, "t1"}, OpcionesCsv{}));
                      }));
  std::printf("masked csv (all eight actions) %.3f s against plain %.3f s: ratio %.2f\n", t_mask, t_csv,
              t_mask / t_csv);

  // Each action alone on its column, the other columns kept, against every column kept.
  const std::vector<std::string> todas = {"id",   "nombre", "ssn",   "nacido", "zip",
                                          "edad", "visita", "saldo", "nota",   "hash"};
  // Lists all ten columns under their own names and gives the action to the one that matches. An
  // empty name matches none, so every column is kept.
  auto con_accion = [&](const std::string& columna, Accion a) {
    std::vector<ColumnaExport> lista;
    for (const auto& n : todas) lista.push_back({n, n, n == columna ? a : Accion::keep});
    return lista;
  };
  // The base for the single actions. It goes through a column list as they do, so each ratio shows
  // the cost of the action and not that of the list.
  double t_guardar = 1e9;
  for (int i = 0; i < 3; ++i)
    t_guardar = std::min(
        t_guardar, bench::segundos([&] {
          comprobar(exportar_origen(s, PeticionExport{nuestra, con_accion("", Accion::keep), "t1"}, OpcionesCsv{}));
        }));
  std::printf("     every column kept through the column list %.3f s\n", t_guardar);
  for (const auto& [columna, a] : std::vector<std::pair<std::string, Accion>>{{"nombre", Accion::mask},
                                                                              {"ssn", Accion::code},
                                                                              {"visita", Accion::year},
                                                                              {"zip", Accion::zip3},
                                                                              {"edad", Accion::age90},
                                                                              {"nacido", Accion::birthyear},
                                                                              {"nota", Accion::remove}}) {
    // Starts afresh for each action, so a fast one does not hide the time of the next.
    double t = 1e9;
    for (int i = 0; i < 3; ++i)
      t = std::min(
          t, bench::segundos([&] {
            comprobar(exportar_origen(s, PeticionExport{nuestra, con_accion(columna, a), "t1"}, OpcionesCsv{}));
          }));
    std::printf("     %-9s alone on %-6s %.3f s: ratio %.2f against every column kept\n",
                std::string(nombre_accion(a)).c_str(), columna.c_str(), t, t / t_guardar);
  }

  // One value in each masked column of a shape the native functions leave to the SQL form.
  bench::ejecutar(s,
                  "UPDATE t1 SET nombre = 'ñandú', visita = 'Jan 5, 2020', nacido = '5 de mayo de 1930', "
                  "edad = 'age 95' WHERE rowid = 0");
  // The columns and actions are those of the masked export above, and only the first row has
  // changed, so the difference from t_mask is what a few unusual values cost the whole export. The
  // update stays in the table, which is why this measurement comes last.
  double t_sql = 1e9;
  for (int i = 0; i < 3; ++i)
    t_sql = std::min(t_sql, bench::segundos([&] {
                       comprobar(exportar_origen(s, PeticionExport{nuestra, columnas, "t1"}, OpcionesCsv{}));
                     }));
  std::printf("masked csv, one value of each masked column left to SQL %.3f s against plain %.3f s: ratio %.2f\n",
              t_sql, t_csv, t_sql / t_csv);
  std::filesystem::remove_all(kCarpeta);
  return 0;
}
