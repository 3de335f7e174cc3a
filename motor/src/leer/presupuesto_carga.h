// How much data a workbook or dBASE load may put into its table: a file whose cells expand far
// beyond its own size (one long text repeated by reference, zip-bomb style) is refused before
// memory runs out. The allowance is generous: a fixed amount plus a multiple of the file's size,
// far past what ordinary files, long cells included, expand to.
#pragma once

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

// Counts what the rows of a load cost and fails once the allowance is passed.
class PresupuestoCarga {
 public:
  explicit PresupuestoCarga(uint64_t limite = std::numeric_limits<uint64_t>::max()) : limite_(limite) {}
  Resultado<void> gastar(uint64_t bytes);
  Resultado<void> contar(const std::vector<std::optional<std::string_view>>& fila);

 private:
  uint64_t limite_;
  uint64_t usado_ = 0;
};

}  // namespace hk
