/*
 * Wraps text in a quote character and doubles that character inside it, so the text cannot close
 * the quotes early: a"b becomes "a""b".
 */
#include "base/sql_texto.h"

namespace hk {

namespace {

std::string entre(std::string_view s, char c) {
  std::string r;
  r.reserve(s.size() + 2);
  r += c;
  for (char x : s) {
    if (x == c) r += c;
    r += x;
  }
  r += c;
  return r;
}

}  // namespace

std::string comillas(std::string_view nombre) { return entre(nombre, '"'); }

std::string literal_sql(std::string_view texto) { return entre(texto, '\''); }

}  // namespace hk
