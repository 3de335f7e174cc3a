// The zip package of an .xlsb workbook, read through the one zip layer: its parts read with
// caps on their inflated size, the binary records inside a part read one at a time, and the
// relationship parts (XML).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/guardas.h"
#include "base/resultado.h"
#include "leer/libro/relaciones.h"
#include "leer/libro/zip_xml.h"

namespace hk {

Fallo xlsb_danado(const std::string& detalle);

// One part of the package, inflated as it is read. Reading more than the part states, or more
// than its cap, fails.
class ParteZip {
 public:
  // Up to n bytes into `destino`; 0 at the end of the part.
  Resultado<size_t> leer(uint8_t* destino, size_t n);

 private:
  friend class PaqueteXlsb;
  ParteZip(FlujoEntrada flujo, std::string nombre) : flujo_(std::move(flujo)), nombre_(std::move(nombre)) {}
  FlujoEntrada flujo_;
  std::string nombre_;  // as the reader asked for it, for failure texts
};

class PaqueteXlsb {
 public:
  static Resultado<PaqueteXlsb> abrir(const std::string& ruta);
  PaqueteXlsb(PaqueteXlsb&& o) noexcept = default;
  PaqueteXlsb& operator=(PaqueteXlsb&&) = delete;

  bool existe(const std::string& nombre) const;
  // Opens a part whose inflated size may not pass `tope` bytes.
  Resultado<ParteZip> parte(const std::string& nombre, uint64_t tope) const;
  Resultado<std::string> parte_entera(const std::string& nombre, uint64_t tope) const;

 private:
  explicit PaqueteXlsb(ArchivoZip zip) : zip_(std::move(zip)) {}
  ArchivoZip zip_;
};

// The binary records of a part: a type of one or two bytes and a size of one to four bytes,
// each byte giving 7 bits.
class LectorRegistros {
 public:
  explicit LectorRegistros(ParteZip& parte) : parte_(parte) {}

  // The next record; false at the end of the part. A record larger than the cap of 16 MiB is
  // passed over and given with an empty body.
  Resultado<bool> siguiente();
  uint32_t tipo() const { return tipo_; }
  const uint8_t* datos() const { return buf_.data() + cuerpo_; }
  size_t tam() const { return tam_; }

 private:
  Resultado<bool> asegurar(size_t n);  // false when the part ends before n more bytes

  ParteZip& parte_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0, fin_ = 0;
  size_t cuerpo_ = 0, tam_ = 0;
  uint32_t tipo_ = 0;
  bool agotado_ = false;
};

// Reads the relationships of the part `fuente` (its "_rels/<name>.rels" part), each target
// resolved to a full part name; a package without that part gives none.
Resultado<std::vector<Relacion>> leer_relaciones(const PaqueteXlsb& paquete, const std::string& fuente);

}  // namespace hk
