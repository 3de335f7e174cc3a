// Inflating a deflated zip entry with ISA-L's inflater, which is several times faster than
// zlib's, from the entry's raw bytes, checking the size and CRC-32 the package's directory
// states for it. It only ever hands on bytes that inflated cleanly: at any fault it answers
// nothing, and its reader goes on by libzip from the same byte, so that whatever libzip makes of
// the fault (its failure text above all) is what the reader gets.
#pragma once

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/guardas.h"

struct inflate_state;

namespace hk {

class InflarRapido {
 public:
  // The inflater of entry `entrada`; null when the entry is not plainly deflated (stored,
  // encrypted, another method, sizes or CRC not stated), when the fast road is switched off,
  // or when its raw bytes cannot be opened.
  static std::unique_ptr<InflarRapido> abrir(zip_t* z, uint64_t entrada);
  ~InflarRapido();
  InflarRapido(const InflarRapido&) = delete;
  InflarRapido& operator=(const InflarRapido&) = delete;

  // Up to `n` inflated bytes into `destino`; 0 at the end of an entry whose size and CRC-32
  // matched; nothing at any fault (after which it is not to be called again).
  std::optional<size_t> leer(char* destino, size_t n);
  // Bytes handed on so far.
  uint64_t entregados() const { return entregados_; }

 private:
  InflarRapido() = default;
  bool rellenar();

  EntradaZip crudo_;
  std::unique_ptr<inflate_state> estado_;
  std::vector<unsigned char> entrada_;
  uint64_t tamano_ = 0;
  uint32_t crc_esperado_ = 0;
  uint32_t crc_ = 0;
  uint64_t entregados_ = 0;
  bool sin_mas_crudo_ = false;
  bool acabado_ = false;
};

// Tests switch the fast road off to compare it with libzip's; on by default.
void fijar_inflado_rapido(bool si);
// How many entries have been read by the fast road to their end, and how many went on by
// libzip after a fault on it.
size_t entradas_infladas_rapido();
size_t entradas_seguidas_por_libzip();
void contar_seguida_por_libzip();

}  // namespace hk
