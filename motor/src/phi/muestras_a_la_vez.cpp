#include "phi/muestras_a_la_vez.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/capturar.h"
#include "base/conexiones_a_la_vez.h"
#include "base/motor_sql.h"
#include "base/tablas_temporales.h"

namespace hk {

namespace {

// The most columns counted in one statement.
constexpr size_t kColumnasPorLote = 4;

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
  bool hay_filas = false;  // written inside call_once, read after it
  auto preparar = [&](duckdb_connection con) {
    if (filas.empty()) return;
    std::call_once(una_vez, [&] {
      auto c =
          capturar([&]() -> Resultado<void> { return engine_execute_batch(con, sql_filas_muestra_phi(t, filas)); });
      hay_filas = c.ok();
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
  // Each worker takes the next batch of columns until none is left; every slot is written by one
  // worker. A batch is counted in one statement over the kept rows, so they are read once for
  // it; when that fails each of its columns is counted alone. What a column's count throws (no
  // memory, above all) is that column's failure.
  const size_t lote = std::clamp<size_t>((columnas.size() + hilos) / (hilos + 1), 1, kColumnasPorLote);
  auto trabajar = [&](duckdb_connection con) noexcept {
    preparar(con);
    for (;;) {
      if (parar.load(std::memory_order_acquire)) return;
      size_t desde = proxima.fetch_add(lote, std::memory_order_acq_rel);
      if (desde >= columnas.size()) return;
      const size_t hasta = std::min(columnas.size(), desde + lote);
      if (hay_filas && hasta - desde > 1) {
        try {
          std::vector<std::string> estas(columnas.begin() + static_cast<std::ptrdiff_t>(desde),
                                         columnas.begin() + static_cast<std::ptrdiff_t>(hasta));
          auto c = leer_conteos_phi_lote(con, sql_conteos_phi_lote(t, estas, filas), estas.size());
          if (c) {
            for (size_t i = desde; i < hasta; ++i) r[i].emplace((*c)[i - desde]);
            continue;
          }
        } catch (...) {
          // counted column by column below
        }
      }
      for (size_t i = desde; i < hasta; ++i) contar(con, i);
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
