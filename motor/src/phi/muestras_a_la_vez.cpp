#include "phi/muestras_a_la_vez.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/capturar.h"
#include "base/conexiones_a_la_vez.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "base/tablas_temporales.h"

namespace hk {

namespace {

// The most columns counted in one statement that names each column's tests.
constexpr size_t kColumnasPorLote = 4;

// A sample of at most this many rows is counted with the columns' values read as one column
// (sql_conteos_phi_por_columna), in statements of at most about kCeldasPorColumna values and at
// most kColumnasEnLista columns: with few rows a statement's cost is its writing and planning,
// which the other form repeats for every column.
constexpr uint64_t kFilasPorColumna = 2048;
constexpr uint64_t kCeldasPorColumna = 1'000'000;
constexpr size_t kColumnasEnLista = 1024;

}  // namespace

std::vector<std::optional<Resultado<ConteosPhi>>> contar_muestras_a_la_vez(const Sesion& s, std::string_view tabla,
                                                                           const std::vector<std::string>& columnas,
                                                                           unsigned hilos,
                                                                           const std::function<bool()>& mientras) {
  std::vector<std::optional<Resultado<ConteosPhi>>> r(columnas.size());
  std::atomic<size_t> proxima{0};
  std::atomic<bool> parar{false};
  const std::string t(tabla);
  // The rows of the sample are drawn once, by the first worker, into a scratch table dropped on
  // the way out; when that cannot be done each column draws its own sample.
  auto propia = s.nueva_conexion();
  std::optional<TablasTemporales> temporales;
  std::string filas;
  if (propia) {
    temporales.emplace(propia->get());
    filas = temporales->nueva("phi_filas");
  }
  std::once_flag una_vez;
  // Written inside call_once, read after it: whether the rows are kept, whether the columns are
  // counted as one column of values, and how many columns a worker takes at a time.
  bool hay_filas = false;
  bool por_columna = false;
  size_t lote = std::clamp<size_t>((columnas.size() + hilos) / (hilos + 1), 1, kColumnasPorLote);
  auto preparar = [&](duckdb_connection con) {
    if (filas.empty()) return;
    std::call_once(una_vez, [&] {
      auto c =
          capturar([&]() -> Resultado<void> { return engine_execute_batch(con, sql_filas_muestra_phi(t, filas)); });
      hay_filas = c.ok();
      if (!hay_filas) return;
      auto n = capturar([&] { return engine_query_row_i64(con, "SELECT count(*) FROM " + comillas(filas)); });
      if (!n || *n < 0 || static_cast<uint64_t>(*n) > kFilasPorColumna) return;
      por_columna = true;
      const size_t por_celdas =
          static_cast<size_t>(kCeldasPorColumna / std::max<uint64_t>(static_cast<uint64_t>(*n), 1));
      lote = std::clamp<size_t>((columnas.size() + hilos) / (hilos + 1), 1, std::min(por_celdas, kColumnasEnLista));
    });
  };
  // A column whose count over the kept rows fails (a connection whose open transaction predates
  // the scratch table cannot see it) is counted on its own sample, which also gives the
  // database's own message for a fault of the column.
  auto contar = [&](duckdb_connection con, size_t i) {
    r[i].emplace(capturar([&]() -> Resultado<ConteosPhi> {
      if (hay_filas) {
        auto c = leer_conteos_phi(con, sql_conteos_phi_en_filas(t, columnas[i], filas));
        if (c) return c;
      }
      return contar_muestra_phi(con, t, columnas[i]);
    }));
  };
  // Counts columns [desde, hasta) in one statement over the kept rows, in either form; answers
  // whether it did. What the statement throws (no memory, above all) is a failure like another.
  auto en_lote = [&](duckdb_connection con, size_t desde, size_t hasta, bool una_columna) noexcept {
    try {
      std::vector<std::string> estas(columnas.begin() + static_cast<std::ptrdiff_t>(desde),
                                     columnas.begin() + static_cast<std::ptrdiff_t>(hasta));
      auto c = una_columna
                   ? leer_conteos_phi_por_columna(con, sql_conteos_phi_por_columna(t, estas, filas), estas.size())
                   : leer_conteos_phi_lote(con, sql_conteos_phi_lote(t, estas, filas), estas.size());
      if (!c) return false;
      for (size_t i = desde; i < hasta; ++i) r[i].emplace((*c)[i - desde]);
      return true;
    } catch (...) {
      return false;
    }
  };
  // Each worker takes the next batch of columns until none is left; every slot is written by one
  // worker. A batch is counted in one statement over the kept rows, so they are read once for
  // it; when that fails its columns are counted a few to a statement, and those of a failing
  // statement each alone, which gives the failing column its own failure.
  auto trabajar = [&](duckdb_connection con) noexcept {
    preparar(con);
    for (;;) {
      if (parar.load(std::memory_order_acquire)) return;
      size_t desde = proxima.fetch_add(lote, std::memory_order_acq_rel);
      if (desde >= columnas.size()) return;
      const size_t hasta = std::min(columnas.size(), desde + lote);
      if (hay_filas && por_columna && en_lote(con, desde, hasta, true)) continue;
      for (size_t d = desde; d < hasta; d += kColumnasPorLote) {
        if (parar.load(std::memory_order_acquire)) return;
        const size_t h = std::min(hasta, d + kColumnasPorLote);
        if (hay_filas && h - d > 1 && en_lote(con, d, h, false)) continue;
        for (size_t i = d; i < h; ++i) contar(con, i);
      }
    }
  };

  // The threads started share the columns.
  en_conexiones_a_la_vez(s, std::min<size_t>(hilos, columnas.size()), trabajar, [&] {
    bool seguir = false;
    try {
      seguir = mientras();
    } catch (...) {
      parar.store(true, std::memory_order_release);
      throw;
    }
    if (seguir)
      trabajar(s.conexion());
    else
      parar.store(true, std::memory_order_release);
  });
  return r;
}

}  // namespace hk
