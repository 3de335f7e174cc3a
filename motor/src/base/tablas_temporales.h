// Scratch tables of the engine's work (joins, detection counts): unique names from one
// process-wide counter, and a guard
// that drops its tables when it goes away, whatever ended the work.
#pragma once

#include <duckdb.h>

#include <string>
#include <string_view>
#include <vector>

namespace hk {

// "__qm_{palabra}_{n}" with the next number of the process-wide counter (starts at 1).
std::string nombre_temporal(std::string_view palabra);

// Owns scratch tables by name; drops them with one batch of "DROP TABLE IF EXISTS" (errors
// ignored) when told to or when destroyed.
class TablasTemporales {
 public:
  explicit TablasTemporales(duckdb_connection con = nullptr) : con_(con) {}
  TablasTemporales(TablasTemporales&& o) noexcept : con_(o.con_), nombres_(std::move(o.nombres_)) {
    o.nombres_.clear();
  }
  TablasTemporales& operator=(TablasTemporales&& o) noexcept;
  TablasTemporales(const TablasTemporales&) = delete;
  TablasTemporales& operator=(const TablasTemporales&) = delete;
  ~TablasTemporales() { borrar(); }

  // Draws a new name and takes charge of the table of that name.
  std::string nueva(std::string_view palabra);
  void borrar();

 private:
  duckdb_connection con_;
  std::vector<std::string> nombres_;
};

}  // namespace hk
