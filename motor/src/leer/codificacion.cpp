/*
 * Converts UTF-16 or windows-1252 bytes to UTF-8 across calls that may cut a character anywhere.
 * decodificar joins bytes into units, unidad joins surrogate pairs, and emitir writes the
 * character and notes whether it is content. An odd byte or a lone high surrogate waits in a
 * member, so terminar must follow the last piece. A byte order mark gets no special treatment and
 * comes out as U+FEFF.
 */
#include "leer/codificacion.h"

#include "base/unicode.h"
#include "base/utf16.h"

namespace hk {

namespace {

// windows-1252 bytes 0x80 to 0x9F; the five unassigned ones map to the C1 controls.
constexpr char16_t kAltos1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

// From 0xA0 up the byte equals its code point: 0xE9 is U+00E9, while 0x80 goes through the table
// to U+20AC.
char32_t desde_windows1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kAltos1252[b - 0x80] : b; }

void Decodificador::emitir(char32_t cp, std::string& salida) {
  if (!contenido_ && cp != 0 &&
      !(cp < 0x80 ? (cp == ' ' || (cp >= 9 && cp <= 13) || cp == 0x85) : es_blanco_unicode(cp)))
    contenido_ = true;
  utf8_agregar(salida, cp);
}

void Decodificador::unidad(uint16_t u, std::string& salida) {
  if (alto_pendiente_ >= 0) {
    if (es_sustituto_bajo(u)) {
      char32_t cp = unir_sustitutos(static_cast<char32_t>(alto_pendiente_), u);
      alto_pendiente_ = -1;
      emitir(cp, salida);
      return;
    }
    // The waiting high surrogate has no partner and becomes U+FFFD; u itself is still handled
    // below, so it is not lost.
    alto_pendiente_ = -1;
    emitir(0xFFFD, salida);
  }
  if (es_sustituto_alto(u)) {
    alto_pendiente_ = u;
  } else if (es_sustituto_bajo(u)) {
    emitir(0xFFFD, salida);
  } else {
    emitir(u, salida);
  }
}

void Decodificador::decodificar(std::string_view bytes, std::string& salida) {
  if (cod_ == Codificacion::windows1252) {
    for (char ch : bytes) {
      auto b = static_cast<unsigned char>(ch);
      if (b < 0x80) {
        salida += ch;
        if (!contenido_ && b != 0 && b != ' ' && !(b >= 9 && b <= 13)) contenido_ = true;
      } else {
        emitir(desde_windows1252(b), salida);
      }
    }
    return;
  }
  bool le = cod_ == Codificacion::utf16le;
  size_t i = 0;
  // Joins the byte left by the previous call with the first one here: little-endian 41, then 00 42
  // 00, gives A and B.
  if (byte_pendiente_ >= 0 && !bytes.empty()) {
    uint16_t a = static_cast<uint16_t>(byte_pendiente_), b = static_cast<unsigned char>(bytes[0]);
    unidad(static_cast<uint16_t>(le ? (a | (b << 8)) : ((a << 8) | b)), salida);
    byte_pendiente_ = -1;
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) {
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    uint16_t u = static_cast<uint16_t>(le ? (a | (b << 8)) : ((a << 8) | b));
    // The short path for ASCII is closed while a high surrogate waits, since its U+FFFD has to be
    // written first.
    if (u < 0x80 && alto_pendiente_ < 0) {
      salida += static_cast<char>(u);
      if (!contenido_ && u != 0 && u != ' ' && !(u >= 9 && u <= 13)) contenido_ = true;
    } else {
      unidad(u, salida);
    }
  }
  if (i < bytes.size()) byte_pendiente_ = static_cast<unsigned char>(bytes[i]);
}

void Decodificador::terminar(std::string& salida) {
  // One U+FFFD stands for the whole unfinished end, even when both a surrogate and a byte are
  // waiting.
  if (alto_pendiente_ >= 0 || byte_pendiente_ >= 0) emitir(0xFFFD, salida);
  alto_pendiente_ = -1;
  byte_pendiente_ = -1;
}

}  // namespace hk
