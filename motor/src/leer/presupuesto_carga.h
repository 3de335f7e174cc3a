// How much data a workbook or dBASE load may put into its table: a file whose cells expand far
// beyond its own size (one long text repeated by reference, zip-bomb style) is refused before
// memory runs out. The allowance is generous: a fixed amount plus a multiple of the file's size,
// far past what ordinary files, long cells included, expand to.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"

namespace hk {

// The fixed part of the allowance and the multiple of the file's size.
inline constexpr uint64_t kCargaBase = uint64_t{256} << 20;
inline constexpr uint64_t kCargaPorByte = 64;
// What one cell costs in the table besides its text.
inline constexpr uint64_t kCostoCelda = 16;

// The allowance for a file of this size.
uint64_t limite_de_carga(uint64_t tam_archivo);
// The allowance for the file at `ruta` (the fixed part alone when its size cannot be read).
uint64_t limite_de_carga(const std::string& ruta);

// "This file expands to far more data than its size suggests, …"
Fallo carga_desmedida();

// Counts what the rows of a load cost and fails once the allowance is passed. Text a reader
// copies ahead of handing its rows on (a block of rows read on another thread, rows kept to be
// put in order) counts too, from the moment it is copied until it is given back just before
// those rows are handed on: a file whose text expands past the allowance is refused when that
// much has been copied, not after. Safe to use from several threads.
class PresupuestoCarga {
 public:
  explicit PresupuestoCarga(uint64_t limite = std::numeric_limits<uint64_t>::max()) : limite_(limite) {}
  Resultado<void> gastar(uint64_t bytes);
  Resultado<void> contar(const std::vector<std::optional<std::string_view>>& fila);
  // Text copied ahead: fails when it would pass the allowance with what is spent and held.
  Resultado<void> adelantar(uint64_t bytes);
  void devolver(uint64_t bytes);

 private:
  const uint64_t limite_;
  std::atomic<uint64_t> usado_{0};
  std::atomic<uint64_t> adelantado_{0};
};

// The text one reader holds ahead, given back whole when its rows are handed on or when it
// goes. Without a budget it counts nothing.
class TextoAdelantado {
 public:
  explicit TextoAdelantado(PresupuestoCarga* p = nullptr) : p_(p) {}
  TextoAdelantado(const TextoAdelantado&) = delete;
  TextoAdelantado& operator=(const TextoAdelantado&) = delete;
  ~TextoAdelantado() { devolver(); }
  void usar(PresupuestoCarga* p) {
    devolver();
    p_ = p;
  }
  Resultado<void> sumar(uint64_t bytes);
  void devolver();

 private:
  PresupuestoCarga* p_;
  uint64_t bytes_ = 0;
};

}  // namespace hk
