#include "phi/muestras_a_la_vez.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "base/capturar.h"
#include "base/conexiones_a_la_vez.h"
#include "base/motor_sql.h"
#include "unir/tablas_temporales.h"

namespace hk {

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
  // Each worker takes the next column until none is left; every slot is written by one worker.
  // What a column's count throws (no memory, above all) is that column's failure.
  auto trabajar = [&](duckdb_connection con) noexcept {
    preparar(con);
    for (;;) {
      if (parar.load(std::memory_order_acquire)) return;
      size_t i = proxima.fetch_add(1, std::memory_order_acq_rel);
      if (i >= columnas.size()) return;
      // A column whose count over the kept rows fails (a connection whose open transaction
      // predates the scratch table cannot see it) is counted on its own sample, which also gives
      // the database's own message for a fault of the column.
      r[i].emplace(capturar([&]() -> Resultado<ConteosPhi> {
        if (hay_filas) {
          auto c = leer_conteos_phi(con, sql_conteos_phi_en_filas(t, columnas[i], filas));
          if (c) return c;
        }
        return contar_muestra_phi(con, t, columnas[i]);
      }));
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
