#include "phi/muestras_a_la_vez.h"

#include <algorithm>
#include <atomic>

#include "base/capturar.h"
#include "base/conexiones_a_la_vez.h"

namespace hk {

std::vector<std::optional<Resultado<ConteosPhi>>> contar_muestras_a_la_vez(const Sesion& s, std::string_view tabla,
                                                                           const std::vector<std::string>& columnas,
                                                                           unsigned hilos,
                                                                           const std::function<bool()>& mientras) {
  std::vector<std::optional<Resultado<ConteosPhi>>> r(columnas.size());
  std::atomic<size_t> proxima{0};
  std::atomic<bool> parar{false};
  const std::string t(tabla);
  // Each worker takes the next column until none is left; every slot is written by one worker.
  // What a column's count throws (no memory, above all) is that column's failure.
  auto trabajar = [&](duckdb_connection con) noexcept {
    for (;;) {
      if (parar.load(std::memory_order_acquire)) return;
      size_t i = proxima.fetch_add(1, std::memory_order_acq_rel);
      if (i >= columnas.size()) return;
      r[i].emplace(capturar([&] { return contar_muestra_phi(con, t, columnas[i]); }));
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
