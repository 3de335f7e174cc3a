/*
 * Sets how much data a load may produce and keeps count against it. gastar books finished rows for
 * good, while adelantar and devolver hold and release text copied ahead, which TextoAdelantado
 * sums up for one reader.
 */
#include "leer/presupuesto_carga.h"

#include <filesystem>

namespace hk {

uint64_t limite_de_carga(uint64_t tam_archivo) {
  // Tested by division so that the product cannot overflow; a 1 MiB file gets 256 + 64 = 320 MiB.
  if (tam_archivo > (std::numeric_limits<uint64_t>::max() - kCargaBase) / kCargaPorByte)
    return std::numeric_limits<uint64_t>::max();
  return kCargaBase + kCargaPorByte * tam_archivo;
}

uint64_t limite_de_carga(const std::string& ruta) {
  std::error_code ec;
  auto tam = std::filesystem::file_size(ruta, ec);
  return limite_de_carga(ec ? uint64_t{0} : static_cast<uint64_t>(tam));
}

Fallo carga_desmedida() {
  return fallo(
      "This file expands to far more data than its size suggests (the same long text repeated many times), so "
      "Halvenkit Data did not open it.",
      TipoFallo::limite);
}

Resultado<void> PresupuestoCarga::gastar(uint64_t bytes) {
  const uint64_t usado = usado_.load(std::memory_order_relaxed);
  if (bytes > limite_ - usado) {
    // Marks the allowance as used up, so that any further cost above 0 fails too.
    usado_.store(limite_, std::memory_order_relaxed);
    return carga_desmedida();
  }
  usado_.store(usado + bytes, std::memory_order_relaxed);
  return exito();
}

Resultado<void> PresupuestoCarga::adelantar(uint64_t bytes) {
  const uint64_t antes = adelantado_.fetch_add(bytes, std::memory_order_relaxed);
  const uint64_t usado = usado_.load(std::memory_order_relaxed);
  // Each test keeps the next subtraction from wrapping below zero.
  if (usado > limite_ || antes > limite_ - usado || bytes > limite_ - usado - antes) {
    adelantado_.fetch_sub(bytes, std::memory_order_relaxed);
    return carga_desmedida();
  }
  return exito();
}

void PresupuestoCarga::devolver(uint64_t bytes) { adelantado_.fetch_sub(bytes, std::memory_order_relaxed); }

Resultado<void> TextoAdelantado::sumar(uint64_t bytes) {
  if (!p_) return exito();
  HK_PROBAR(p_->adelantar(bytes));
  bytes_ += bytes;
  return exito();
}

void TextoAdelantado::devolver() {
  if (p_ && bytes_ > 0) p_->devolver(bytes_);
  // Zeroed so that the destructor does not give the same bytes back twice.
  bytes_ = 0;
}

Resultado<void> PresupuestoCarga::contar(const std::vector<std::optional<std::string_view>>& fila) {
  uint64_t costo = 0;
  // Cells "abc", null and "" cost 3 × 16 + 3 = 51.
  for (const auto& c : fila) costo += kCostoCelda + (c ? c->size() : 0);
  return gastar(costo);
}

}  // namespace hk
