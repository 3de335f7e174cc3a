/*
 * Numbers scratch-table names from an atomic counter and drops the tables behind them in one
 * batch. The guard records a name before its caller can create the table, so work that stops
 * midway is still covered.
 */
#include "base/tablas_temporales.h"

#include <atomic>
#include <cstdint>

#include "base/motor_sql.h"
#include "base/sql_texto.h"

namespace hk {

namespace {

std::atomic<uint64_t> contador{1};

}  // namespace

std::string nombre_temporal(std::string_view palabra) {
  uint64_t n = contador.fetch_add(1, std::memory_order_relaxed);
  return "__qm_" + std::string(palabra) + "_" + std::to_string(n);
}

TablasTemporales& TablasTemporales::operator=(TablasTemporales&& o) noexcept {
  if (this != &o) {
    // The tables held so far must go through the old connection, before con_ and the names are
    // replaced.
    borrar();
    con_ = o.con_;
    nombres_ = std::move(o.nombres_);
    o.nombres_.clear();
  }
  return *this;
}

std::string TablasTemporales::nueva(std::string_view palabra) {
  nombres_.push_back(nombre_temporal(palabra));
  return nombres_.back();
}

void TablasTemporales::borrar() {
  if (nombres_.empty() || !con_) return;
  std::string sql;
  for (const auto& n : nombres_) sql += "DROP TABLE IF EXISTS " + comillas(n) + ";";
  nombres_.clear();
  (void)engine_execute_batch(con_, sql);
}

}  // namespace hk
