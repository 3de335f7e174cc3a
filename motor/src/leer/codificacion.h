// Decoders from UTF-16 and windows-1252 to UTF-8, as the WHATWG Encoding Standard defines
// them, fed piece by piece so that a file streams through a bounded buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hk {

enum class Codificacion { utf16le, utf16be, windows1252 };

// The character a windows-1252 byte stands for; the five bytes the page leaves unassigned
// stand for the C1 controls of the same number, as web browsers decode them.
char32_t desde_windows1252(unsigned char b);

class Decodificador {
 public:
  explicit Decodificador(Codificacion c) : cod_(c) {}
  // Decodes the next bytes, appending UTF-8 to `salida`; bytes of an unfinished character
  // wait for the next call.
  void decodificar(std::string_view bytes, std::string& salida);
  // Ends the input: an unfinished character becomes U+FFFD.
  void terminar(std::string& salida);
  // True once a character other than Unicode white space and NUL has been decoded.
  bool vio_contenido() const { return contenido_; }

 private:
  void emitir(char32_t cp, std::string& salida);
  void unidad(uint16_t u, std::string& salida);

  Codificacion cod_;
  int byte_pendiente_ = -1;
  int32_t alto_pendiente_ = -1;
  bool contenido_ = false;
};

}  // namespace hk
