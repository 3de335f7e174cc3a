// Loading delimited text through `abrir` against a plain read_csv load of the same file.
// Usage: bench_texto [rows]   (default 1,000,000 rows of 10 columns)
// Each load runs in a child process of its own so that its peak resident memory is its own.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "abrir_motor.h"
#include "app.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "despachador.h"
#include "medicion.h"

namespace {

using namespace hk;

// Crosses the pipe as raw bytes, so it must stay trivially copyable, with no strings or pointers.
// The defaults, -1 seconds and 0 KiB, stand for a run that gave no measure.
struct Medida {
  double segundos = -1;
  uint64_t pico_kib = 0;
};

// Runs `f` in a child process; answers its time and peak resident memory.
template <class F>
Medida en_hijo(F&& f) {
  int tubo[2];
  if (::pipe(tubo) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    Medida m;
    m.segundos = bench::segundos(f);
    // Read after `f` has run, because the mark covers the process only up to this moment.
    m.pico_kib = bench::pico_residente_kib();
    if (::write(tubo[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(1);
    // `_exit` skips the exit handlers and leaves unflushed the output buffers copied at the fork;
    // a plain exit could print the parent's pending lines a second time.
    _exit(0);
  }
  ::close(tubo[1]);
  Medida m;
  // A child that ends before writing leaves the pipe at end of file, so the read comes up short
  // and the defaults are restored. This needs the parent's own write end closed first, or the read
  // would wait forever.
  if (::read(tubo[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = {};
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  return m;
}

// `forma` picks the encoding: 1 writes the city with the single windows-1252 byte E1, 2 writes
// UTF-16LE, and 0 writes plain ASCII, which is also valid UTF-8.
void escribir_csv(const std::string& ruta, uint64_t filas, int forma) {
  std::string texto = "id,nombre,ciudad,fecha,importe,codigo,nota,pais,email,estado\n";
  for (uint64_t i = 0; i < filas; ++i) {
    // Month runs from 1 to 9 and day from 10 to 19, so every date is valid: row 12 gives
    // 2024-04-12, amount 12.25 and code C84.
    texto += std::to_string(i) + ",Nombre " + std::to_string(i % 9973) + (forma == 1 ? ",M\xE1laga," : ",Malaga,") +
             "2024-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + "," + std::to_string(i % 1000) +
             ".25,C" + std::to_string(i * 7 % 100000) + ",nota corta,ES,user" + std::to_string(i) +
             "@example.org,activo\n";
  }
  std::ofstream f(ruta, std::ios::binary);
  if (forma == 2) {
    // UTF-16LE with its byte-order mark.
    std::string u = "\xFF\xFE";
    u.reserve(texto.size() * 2 + 2);
    // Adding a zero high byte is enough because the text of this shape is pure ASCII.
    for (char c : texto) {
      u += c;
      u += '\0';
    }
    f << u;
  } else {
    f << texto;
  }
}

// The time includes opening the engine and preparing the app, not just the load.
Medida por_abrir(const std::string& ruta) {
  return en_hijo([&] {
    auto s = abrir_motor();
    auto app = preparar_app(std::move(*s));
    bool ok = false;
    despachar_comando(**app, "abrir", json{{"ruta", ruta}}, [&](Resultado<std::string> r) {
      ok = r.ok();
      if (!ok) std::fprintf(stderr, "abrir failed: %s\n", r.error().c_str());
    });
    // Leaves before `en_hijo` writes to the pipe, so the parent sees the default measure instead
    // of the time of a failed load.
    if (!ok) _exit(1);
  });
}

Medida plana(const std::string& ruta) {
  return en_hijo([&] {
    duckdb_database db;
    duckdb_connection con;
    // A null path opens an in-memory database.
    duckdb_open(nullptr, &db);
    duckdb_connect(db, &con);
    auto r = engine_execute_batch(
        con, "CREATE TABLE t AS SELECT * FROM read_csv(" + literal_sql(ruta) + ", all_varchar = true)");
    if (!r) std::fprintf(stderr, "plain load failed: %s\n", r.error().c_str());
    duckdb_disconnect(&con);
    duckdb_close(&db);
  });
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t filas = argc > 1 ? std::stoull(argv[1]) : 1000000;
  // The process id keeps simultaneous runs out of each other's files.
  auto dir = std::filesystem::temp_directory_path() / ("hk-bench-texto-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  const std::string utf8 = (dir / "utf8.csv").string(), w1252 = (dir / "w1252.csv").string(),
                    utf16 = (dir / "utf16.csv").string();
  escribir_csv(utf8, filas, 0);
  escribir_csv(w1252, filas, 1);
  escribir_csv(utf16, filas, 2);
  std::printf("rows: %llu, 10 columns; UTF-8 file %.1f MB\n", static_cast<unsigned long long>(filas),
              static_cast<double>(std::filesystem::file_size(utf8)) / 1e6);

  // The UTF-8 load is the divisor of every ratio below, including those of the other two
  // encodings.
  Medida base = plana(utf8);
  Medida a = por_abrir(utf8);
  std::printf("plain read_csv (UTF-8):   %.3f s, peak %llu MiB\n", base.segundos,
              static_cast<unsigned long long>(base.pico_kib / 1024));
  std::printf("abrir UTF-8:              %.3f s, peak %llu MiB, ratio %.2f (goal <= 1.10)\n", a.segundos,
              static_cast<unsigned long long>(a.pico_kib / 1024), a.segundos / base.segundos);
  for (auto [nombre, ruta] : {std::pair{"windows-1252", w1252}, std::pair{"UTF-16LE", utf16}}) {
    Medida m = por_abrir(ruta);
    std::printf("abrir %-12s        %.3f s, peak %llu MiB, ratio %.2f (goal <= 2.5)\n", nombre, m.segundos,
                static_cast<unsigned long long>(m.pico_kib / 1024), m.segundos / base.segundos);
  }
  // Also removes whatever was written under the configuration directory, which was pointed here.
  std::filesystem::remove_all(dir);
  return 0;
}
