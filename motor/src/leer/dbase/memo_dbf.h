// The memo file beside a dBASE table: the texts of its memo fields, stored in blocks.
#pragma once

#include <cstdint>
#include <string>

#include "base/archivos.h"
#include "base/error_so.h"
#include "base/resultado.h"

namespace hk::dbf {

enum class TipoMemo {
  DbaseIII,  // .dbt, 512-byte blocks, each text ended by byte 0x1A
  DbaseIV,   // .dbt, block size in its header, each text with its length before it
  FoxPro,    // .fpt, big-endian header and block headers
};

// The longest memo text read into memory; a longer one fails its record.
inline constexpr uint64_t kMemoMaximo = 256ull << 20;

class ArchivoMemo {
 public:
  ArchivoMemo() = default;

  // Opens the memo file and reads its header; a failure is described in plain words.
  static Resultado<ArchivoMemo> abrir(const std::string& ruta, TipoMemo tipo);

  // The raw bytes of the memo that starts at `bloque` (block 0 is the header: no memo).
  Resultado<void> leer(uint64_t bloque, std::string& destino) const;

  uint32_t tamano_bloque() const { return bloque_; }
  // The memo file's size in bytes.
  uint64_t tamano() const { return tamano_; }

 private:
  Resultado<void> leer_en(uint64_t pos, size_t n, char* destino) const;
  Resultado<void> leer_hasta_marca(uint64_t pos, uint64_t bloque, std::string& destino) const;

  Descriptor fd_;
  uint64_t tamano_ = 0;
  uint32_t bloque_ = 512;
  TipoMemo tipo_ = TipoMemo::DbaseIII;
};

}  // namespace hk::dbf
