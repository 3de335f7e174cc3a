// The code page a dBASE table names in its header (the language-driver byte) and the decoding
// of its texts into UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/guardas.h"
#include "base/resultado.h"

namespace hk::dbf {

class Decodificador {
 public:
  // The decoder for a language-driver byte; a byte naming no code page this program can decode
  // is refused. Byte 0 names none: each text is taken as UTF-8 when it is valid UTF-8, else as
  // windows-1252.
  static Resultado<Decodificador> para_controlador(uint8_t controlador);

  // Appends the UTF-8 form of `bytes` to `destino` (always valid UTF-8).
  void decodificar(std::string_view bytes, std::string& destino) const;

  // The name of the code page, as the converters know it ("" for byte 0).
  const std::string& nombre() const { return nombre_; }

 private:
  struct Caracter {
    char bytes[4];
    uint8_t largo;
  };
  using Tabla = std::array<Caracter, 256>;

  static void poner(Caracter& ch, const std::string& utf8);
  static Resultado<std::shared_ptr<const Tabla>> tabla_de(const std::string& nombre);
  void decodificar_tabla(std::string_view bytes, std::string& destino) const;

  std::string nombre_;
  bool sin_pagina_ = false;
  std::shared_ptr<const Tabla> tabla_;  // one-byte code pages
  ConversorIcu icu_;                    // multi-byte code pages
};

}  // namespace hk::dbf
