/*
 * Escapes cell text in one pass, byte by byte, leaving everything but NULs and literal escape
 * sequences as it is.
 */
#include "exportar/texto_xlsx.h"

namespace hk {

namespace {

bool es_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// True when `t` begins with "_x", four hexadecimal digits and "_".
bool es_escape(std::string_view t) {
  return t.size() >= 7 && t[0] == '_' && (t[1] == 'x' || t[1] == 'X') && es_hex(t[2]) && es_hex(t[3]) && es_hex(t[4]) &&
         es_hex(t[5]) && t[6] == '_';
}

}  // namespace

void escapar_texto_xlsx(std::string_view texto, std::string& salida) {
  for (size_t i = 0; i < texto.size(); ++i) {
    char c = texto[i];
    if (c == '\0') {
      salida += "_x0000_";
    } else if (c == '_' && es_escape(texto.substr(i))) {
      // Only the underscore is replaced; the rest is copied by the next turns, so in
      // "_x0041_x0042_" the shared underscore is examined too and both sequences get escaped.
      salida += "_x005F_";
    } else {
      salida += c;
    }
  }
}

}  // namespace hk
