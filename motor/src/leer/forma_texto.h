// Facts about the bytes of a delimited text file that its loader decides by: whether they are
// UTF-8, how its lines end, and how many blank lines come before its header. Each reads the
// file piece by piece, so that a large file streams through a bounded buffer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

// Checks that bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF), across pieces.
class ValidadorUtf8 {
 public:
  void observar(std::string_view bytes);
  // True when every byte seen so far, and the end of the input here, is well-formed.
  bool valido() const { return valido_ && faltan_ == 0; }
  // True once a byte seen so far is not well-formed, whatever follows.
  bool invalido() const { return !valido_; }

 private:
  bool valido_ = true;
  int faltan_ = 0;
  unsigned char min_ = 0x80, max_ = 0xBF;
};

// Walks the lines of a delimited text, outside double-quoted values, noting which line ends
// it uses (CR LF, LF, CR), and, when asked, writes the text again with every line end outside
// quoted values turned into LF. A quote opens a value only at the start of a field; inside
// one, two quotes stand for one.
class FinesDeLinea {
 public:
  // Reads the next bytes; appends them, line ends made LF, to `salida` when it is given.
  void observar(std::string_view bytes, std::string* salida = nullptr);
  // Ends the input.
  void terminar(std::string* salida = nullptr);
  // True when more than one kind of line end was seen.
  bool mezclados() const { return (crlf_ ? 1 : 0) + (lf_ ? 1 : 0) + (cr_ ? 1 : 0) > 1; }
  // The one kind of line end seen, spelt as the reader's `new_line` option takes it (with
  // backslash escapes: \r\n, \n or \r); none when no line end or more than one kind was seen.
  std::optional<std::string_view> fin_unico() const;

 private:
  enum class Estado { campo_nuevo, fuera, dentro, comilla_dentro };
  Estado estado_ = Estado::campo_nuevo;
  bool cr_pendiente_ = false;
  bool crlf_ = false, lf_ = false, cr_ = false;
};

// How many lines holding only blanks, tabs and line ends open the text, after a UTF-8
// byte-order mark. A line counts only when its end is within the text.
size_t lineas_en_blanco_iniciales(std::string_view texto);

}  // namespace hk
