// Reader of the Compound File Binary container (OLE2), which holds the "Workbook" stream of an
// .xls file. Every sector chain is checked: a chain that loops, points past the file or ends
// before its stream's size gives a failure, and nothing larger than the file is allocated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/archivos.h"
#include "base/resultado.h"

namespace hk {

// An open file read with pread; closed by the destructor.
class ArchivoLectura {
 public:
  static Resultado<std::shared_ptr<ArchivoLectura>> abrir(const std::string& ruta);

  uint64_t tamano() const { return tamano_; }
  // Reads exactly n bytes at `pos`; false when the file is shorter or the read fails.
  bool leer(uint64_t pos, void* destino, size_t n) const;

 private:
  ArchivoLectura(Descriptor fd, uint64_t tamano) : fd_(std::move(fd)), tamano_(tamano) {}
  Descriptor fd_;
  uint64_t tamano_;
};

// True when the bytes begin with the signature of a compound file.
bool es_firma_cfb(const uint8_t* p, size_t n);

// One stream of a compound file, read at any position through a small buffer.
class FlujoCfb {
 public:
  uint64_t tamano() const { return tamano_; }
  // Copies n bytes from `pos`; false past the end of the stream or when the file cannot be read.
  bool leer(uint64_t pos, uint8_t* destino, size_t n);

 private:
  friend class ArchivoCfb;
  bool cargar(uint64_t pos);

  std::shared_ptr<ArchivoLectura> archivo_;
  uint64_t tamano_ = 0;
  uint32_t tam_sector_ = 512;
  std::vector<uint32_t> sectores_;  // sector chain of a stream kept in the file
  std::vector<uint8_t> memoria_;    // whole content of a stream kept in the mini stream
  std::vector<uint8_t> bufer_;
  uint64_t bufer_pos_ = 0;
};

class ArchivoCfb {
 public:
  // Opens the file and reads its header, allocation table and directory.
  static Resultado<std::unique_ptr<ArchivoCfb>> abrir(const std::string& ruta);

  // Whether the root storage holds a stream with this name (ASCII letters compared without case).
  bool tiene(std::string_view nombre) const;
  Resultado<FlujoCfb> flujo(std::string_view nombre) const;

 private:
  struct Entrada {
    std::u16string nombre;
    uint8_t tipo = 0;
    uint32_t izquierda = 0, derecha = 0, hijo = 0;
    uint32_t inicio = 0;
    uint64_t tamano = 0;
  };

  Resultado<std::vector<uint32_t>> cadena(const std::vector<uint32_t>& tabla, uint32_t inicio,
                                          uint64_t sectores_necesarios) const;
  Resultado<void> leer_sector(uint32_t sector, uint8_t* destino) const;
  const Entrada* buscar(std::string_view nombre) const;

  std::shared_ptr<ArchivoLectura> archivo_;
  uint32_t tam_sector_ = 512;
  uint32_t tam_mini_ = 64;
  uint32_t corte_mini_ = 4096;
  uint64_t sectores_archivo_ = 0;
  uint32_t inicio_minifat_ = 0;
  uint32_t sectores_minifat_ = 0;
  std::vector<uint32_t> fat_;
  std::vector<Entrada> entradas_;
  std::vector<uint32_t> raiz_;  // indexes of the entries directly inside the root storage
};

// Failure text for a damaged compound file.
Fallo cfb_danado(std::string_view detalle);

}  // namespace hk
