/*
 * Examines delimited text as a stream: UTF-8 validity, the kinds of line end in use and the blank
 * lines at the start. The two classes keep their state between calls, so a character, a quoted
 * value or a CR LF pair may be split across pieces. The pieces must therefore arrive in file
 * order.
 */
#include "leer/forma_texto.h"

#include <array>
#include <cstring>

namespace hk {

// `faltan_` counts the continuation bytes still due, and `min_` and `max_` bound the next one.
// Once invalid, the verdict is final and later bytes are ignored.
void ValidadorUtf8::observar(std::string_view bytes) {
  if (!valido_) return;
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (faltan_ > 0) {
      if (b < min_ || b > max_) {
        valido_ = false;
        return;
      }
      // Only the first continuation byte can have a narrowed range; the rest take the full one.
      min_ = 0x80;
      max_ = 0xBF;
      --faltan_;
      continue;
    }
    if (b < 0x80) continue;
    if (b >= 0xC2 && b <= 0xDF) {
      faltan_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      faltan_ = 2;
      // After E0 a byte below A0 would be an overlong form, and after ED one above 9F a surrogate.
      // The F0 and F4 limits below likewise bar overlong forms and values past U+10FFFF.
      if (b == 0xE0) min_ = 0xA0;
      if (b == 0xED) max_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      faltan_ = 3;
      if (b == 0xF0) min_ = 0x90;
      if (b == 0xF4) max_ = 0x8F;
    } else {
      valido_ = false;
      return;
    }
  }
}

namespace {

// The bytes that can change the walk's state: the quote, the line ends and the field separators.
constexpr std::array<bool, 256> kEspeciales = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {'"', '\r', '\n', ',', ';', '\t', '|'}) t[c] = true;
  return t;
}();

}  // namespace

// A CR is held back until the next byte shows whether it is half of a CR LF, even if that byte
// comes in the next call. Inside quotes all bytes are copied as they are, line ends included.
void FinesDeLinea::observar(std::string_view bytes, std::string* salida) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Runs of bytes that change nothing pass whole.
    if (!cr_pendiente_ && (estado_ == Estado::fuera || estado_ == Estado::dentro)) {
      size_t j = i;
      if (estado_ == Estado::fuera) {
        while (j < n && !kEspeciales[static_cast<unsigned char>(p[j])]) ++j;
      } else {
        const void* q = std::memchr(p + j, '"', n - j);
        j = q ? static_cast<size_t>(static_cast<const char*>(q) - p) : n;
      }
      if (j > i) {
        if (salida) salida->append(p + i, j - i);
        i = j;
        continue;
      }
    }
    const char c = p[i++];
    if (cr_pendiente_) {
      cr_pendiente_ = false;
      // One LF stands for the held CR in both cases; the LF of a pair is then skipped so it is not
      // written twice.
      if (salida) salida->push_back('\n');
      if (c == '\n') {
        crlf_ = true;
        continue;
      }
      cr_ = true;
    }
    switch (estado_) {
      case Estado::dentro:
        if (c == '"') estado_ = Estado::comilla_dentro;
        break;
      // A quote inside a value may close it or be the first of two. In "a""b", the second quote
      // returns to the value, while the comma after the last one ends it and is then handled below
      // as a separator.
      case Estado::comilla_dentro: estado_ = c == '"' ? Estado::dentro : Estado::fuera; break;
      case Estado::campo_nuevo:
        if (c == '"') {
          estado_ = Estado::dentro;
          break;
        }
        estado_ = Estado::fuera;
        break;
      case Estado::fuera: break;
    }
    if (estado_ == Estado::fuera || estado_ == Estado::campo_nuevo) {
      if (c == '\r') {
        cr_pendiente_ = true;
        estado_ = Estado::campo_nuevo;
        continue;
      }
      if (c == '\n') lf_ = true;
      if (c == '\n' || c == ',' || c == ';' || c == '\t' || c == '|') estado_ = Estado::campo_nuevo;
    }
    if (salida) salida->push_back(c);
  }
}

// Must follow the last piece: a CR at the very end is still held, and without this call it would
// be neither recorded nor written.
void FinesDeLinea::terminar(std::string* salida) {
  if (!cr_pendiente_) return;
  cr_pendiente_ = false;
  cr_ = true;
  if (salida) salida->push_back('\n');
}

std::optional<std::string_view> FinesDeLinea::fin_unico() const {
  if (mezclados()) return std::nullopt;
  if (crlf_) return "\\r\\n";
  if (lf_) return "\\n";
  if (cr_) return "\\r";
  return std::nullopt;
}

// Blanks before the first real character do not make a line by themselves: "\n \t\r\nid" counts 2,
// and "\n  id" counts 1.
size_t lineas_en_blanco_iniciales(std::string_view texto) {
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  size_t lineas = 0, i = 0;
  for (;;) {
    while (i < texto.size() && (texto[i] == ' ' || texto[i] == '\t')) ++i;
    if (i >= texto.size()) return lineas;
    if (texto[i] == '\n') {
      ++i;
    } else if (texto[i] == '\r') {
      if (i + 1 >= texto.size()) return lineas;  // CR LF or CR: not known yet
      i += texto[i + 1] == '\n' ? 2 : 1;
    } else {
      return lineas;
    }
    ++lineas;
  }
}

}  // namespace hk
