#include "exportar/escritor_csv_tramos.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "base/capturar.h"
#include "base/conexiones_a_la_vez.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "exportar/campo_csv.h"
#include "phi/accion.h"

namespace hk {

namespace {

unsigned hilos_de(const RepartoCsv& r) {
  if (r.hilos) return r.hilos;
  return std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
}

// What the threads share: the next range to take, the range whose lines go to the file now,
// and the failure of the earliest range that failed.
class Turnos {
 public:
  explicit Turnos(uint64_t tramos) : tramos_(tramos) {}

  // The next range to read; none when all are taken or an earlier range failed.
  std::optional<uint64_t> tomar() {
    std::lock_guard<std::mutex> l(m_);
    if (proximo_ >= tramos_ || proximo_ > fallido_) return std::nullopt;
    return proximo_++;
  }

  // Whether the lines of range `k` go to the file now (without waiting).
  bool es_turno(uint64_t k) const { return cabeza_.load(std::memory_order_acquire) == k; }

  // Waits for the turn of range `k`; false when an earlier range failed, so it never comes.
  bool esperar_turno(uint64_t k) {
    std::unique_lock<std::mutex> l(m_);
    cv_.wait(l, [&] { return cabeza_.load(std::memory_order_relaxed) == k || fallido_ < k; });
    return cabeza_.load(std::memory_order_relaxed) == k;
  }

  // Range `k`, whose turn it was, is complete: the next one's turn.
  void terminar(uint64_t k) {
    {
      std::lock_guard<std::mutex> l(m_);
      cabeza_.store(k + 1, std::memory_order_release);
    }
    cv_.notify_all();
  }

  void fallar(uint64_t k, Fallo f) {
    {
      std::lock_guard<std::mutex> l(m_);
      if (k < fallido_) {
        fallido_ = k;
        error_ = std::move(f);
      }
    }
    cv_.notify_all();
  }

  // Read once every thread has ended.
  std::optional<Fallo> error() const {
    std::lock_guard<std::mutex> l(m_);
    if (fallido_ == kNinguno) return std::nullopt;
    return error_;
  }

 private:
  static constexpr uint64_t kNinguno = std::numeric_limits<uint64_t>::max();
  mutable std::mutex m_;
  std::condition_variable cv_;
  const uint64_t tramos_;
  uint64_t proximo_ = 0;
  std::atomic<uint64_t> cabeza_{0};
  uint64_t fallido_ = kNinguno;
  Fallo error_;
};

// One thread's work: ranges taken in turn and read on its own connection.
struct Lector {
  const Sesion& s;
  const FuenteExport& fuente;
  const ReglaCampoCsv& regla;
  const RepartoCsv& reparto;
  uint64_t fin;
  Turnos& turnos;
  ArchivoNuevo& archivo;

  // Never throws: what a range throws (no memory, above all) is that range's failure.
  void trabajar(duckdb_connection con) const noexcept {
    std::string bufer;
    // Prepared once on this connection and run for each range taken: the expressions of a
    // masked export take longer to prepare than a range takes to read.
    std::optional<Sentencia> sentencia;
    while (auto k = turnos.tomar()) {
      bool abandonado = false;
      auto r = capturar([&] {
        if (reparto.antes_de_tramo) reparto.antes_de_tramo(*k);
        return leer_tramo(con, sentencia, *k, bufer, abandonado);
      });
      if (abandonado) return;
      if (!r) {
        turnos.fallar(*k, r.fallo());
        return;
      }
      turnos.terminar(*k);
    }
  }

  // Formats range `k` into `bufer` and writes it in its turn. `abandonado` is set when an
  // earlier range failed, so this one will never be written.
  Resultado<void> leer_tramo(duckdb_connection con, std::optional<Sentencia>& sentencia, uint64_t k, std::string& bufer,
                             bool& abandonado) const {
    bufer.clear();
    uint64_t desde = k * reparto.filas_por_tramo;
    uint64_t hasta = std::min(fin, desde + reparto.filas_por_tramo);
    // The range's bounds are the parameters after the salt's.
    const uint64_t primero = fuente.lista.usa_sal ? kParametroSal + 1 : 1;
    if (!sentencia) {
      std::string rowid = comillas(fuente.tabla) + ".rowid";
      ConsultaExport consulta = fuente.interna(" WHERE " + rowid + " >= $" + std::to_string(primero) + " AND " + rowid +
                                               " < $" + std::to_string(primero + 1));
      auto st = engine_prepare(con, "SELECT * FROM " + consulta.texto);
      if (!st) return st.fallo();
      sentencia = std::move(*st);
    }
    if (fuente.lista.usa_sal) HK_PROBAR(engine_bind_text(*sentencia, kParametroSal, s.sal));
    if (duckdb_bind_int64(sentencia->get(), primero, static_cast<int64_t>(desde)) == DuckDBError ||
        duckdb_bind_int64(sentencia->get(), primero + 1, static_cast<int64_t>(hasta)) == DuckDBError)
      return fallo("could not bind the rows of a range to the export's query");
    auto filas = engine_statement_execute(*sentencia);
    if (!filas) return filas.fallo();

    bool turno = false;
    auto tomar_turno = [&]() {
      if (!turno && !turnos.esperar_turno(k)) abandonado = true;
      turno = !abandonado;
      return turno;
    };
    auto volcar = [&]() -> Resultado<void> {
      if (!turno && bufer.size() < reparto.tope_pendiente && !turnos.es_turno(k)) return exito();
      if (!tomar_turno()) return fallo("");
      HK_PROBAR(archivo.escribir(bufer));
      bufer.clear();
      return exito();
    };
    HK_PROBAR(agregar_filas_csv(*filas, regla, bufer, reparto.bloque, volcar));
    if (!tomar_turno()) return fallo("");
    HK_PROBAR(archivo.escribir(bufer));
    bufer.clear();
    return exito();
  }
};

}  // namespace

std::optional<uint64_t> fin_de_tramos(const Sesion& s, const FuenteExport& fuente, const RepartoCsv& reparto) {
  if (hilos_de(reparto) < 2 || reparto.filas_por_tramo == 0) return std::nullopt;
  const std::string nombre = "lower(" + literal_sql(fuente.tabla) + ")";
  // One table of the main schema under this name, nothing temporary or a view that could hide
  // it from the session's own connection, and no real column shadowing the rowid.
  auto apta = engine_query_row_i64(
      s.conexion(),
      "SELECT ((SELECT count(*) FROM duckdb_tables() WHERE NOT temporary AND database_name = current_database() "
      "AND schema_name = current_schema() AND lower(table_name) = " +
          nombre +
          ") = 1 "
          "AND (SELECT count(*) FROM duckdb_tables() WHERE temporary AND lower(table_name) = " +
          nombre +
          ") = 0 "
          "AND (SELECT count(*) FROM duckdb_views() WHERE lower(view_name) = " +
          nombre +
          ") = 0 "
          "AND (SELECT count(*) FROM duckdb_columns() WHERE lower(table_name) = " +
          nombre + " AND lower(column_name) = 'rowid') = 0)::INTEGER");
  if (!apta || *apta != 1) return std::nullopt;
  auto fin = engine_query_row_i64(s.conexion(), "SELECT coalesce(max(rowid) + 1, 0) FROM " + comillas(fuente.tabla));
  if (!fin || *fin < 0 || static_cast<uint64_t>(*fin) <= reparto.filas_por_tramo) return std::nullopt;
  return static_cast<uint64_t>(*fin);
}

Resultado<void> escribir_tramos(const Sesion& s, const FuenteExport& fuente, const ReglaCampoCsv& regla, uint64_t fin,
                                const RepartoCsv& reparto, ArchivoNuevo& archivo) {
  const uint64_t tramos = (fin + reparto.filas_por_tramo - 1) / reparto.filas_por_tramo;
  const uint64_t hilos = std::min<uint64_t>(hilos_de(reparto), tramos);
  Turnos turnos(tramos);
  const Lector lector{s, fuente, regla, reparto, fin, turnos, archivo};

  // This thread reads on the session's connection; the others each on one of their own, and
  // the threads started share the ranges.
  en_conexiones_a_la_vez(
      s, static_cast<size_t>(hilos > 0 ? hilos - 1 : 0), [&lector](duckdb_connection con) { lector.trabajar(con); },
      [&] { lector.trabajar(s.conexion()); });
  if (auto error = turnos.error()) return *error;
  return exito();
}

}  // namespace hk
