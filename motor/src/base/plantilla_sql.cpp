/*
 * Both functions build a new string while moving forward through the template alone, so the output
 * is never scanned. Whatever matches no placeholder is copied unchanged.
 */
#include "base/plantilla_sql.h"

#include <vector>

namespace hk {

namespace {

bool es_digito(char c) { return c >= '0' && c <= '9'; }

// A brace group at `i` that belongs to the text around it (a regex quantifier).
bool llave_de_expresion(std::string_view s, size_t i) {
  // No placeholder can directly follow a closing parenthesis: in "f(x){}" the braces stay and no
  // argument is used.
  if (i >= 1 && s[i - 1] == ')') return true;
  // For \d{4}, the two bytes before the brace are the backslash and the d, so {4} is kept.
  return i >= 2 && s[i - 2] == '\\' && s[i - 1] == 'd';
}

}  // namespace

std::string rellenar(std::string_view plantilla, std::initializer_list<std::string_view> lista,
                     std::optional<std::string_view> t, std::optional<std::string_view> p) {
  std::vector<std::string_view> args(lista);
  std::string r;
  r.reserve(plantilla.size() + 64);
  size_t siguiente = 0;
  for (size_t i = 0; i < plantilla.size();) {
    char ch = plantilla[i];
    if (ch == '{' && !llave_de_expresion(plantilla, i)) {
      size_t fin = plantilla.find('}', i + 1);
      if (fin != std::string_view::npos) {
        std::string_view dentro = plantilla.substr(i + 1, fin - i - 1);
        bool digitos = true;
        for (char d : dentro) digitos = digitos && es_digito(d);
        if (digitos) {
          // Only "{}" moves the counter; a numbered group leaves it alone. With arguments a and b,
          // "{1}{}{}" gives "bab".
          size_t n = siguiente;
          if (dentro.empty()) {
            ++siguiente;
          } else {
            n = 0;
            for (char d : dentro) n = n * 10 + static_cast<size_t>(d - '0');
          }
          // An index past the list falls through: the brace is copied as plain text and the scan
          // resumes at the next character.
          if (n < args.size()) {
            r += args[n];
            i = fin + 1;
            continue;
          }
        }
      }
    } else if (ch == '$' && i + 1 < plantilla.size()) {
      char m = plantilla[i + 1];
      const std::optional<std::string_view>* valor = m == 'T' ? &t : m == 'P' ? &p : nullptr;
      if (valor && *valor) {
        r += **valor;
        i += 2;
        continue;
      }
    }
    r += ch;
    ++i;
  }
  return r;
}

std::string reemplazar_todo(std::string_view texto, std::string_view buscado, std::string_view nuevo) {
  std::string r;
  size_t desde = 0;
  for (;;) {
    size_t pos = texto.find(buscado, desde);
    if (pos == std::string_view::npos) break;
    r.append(texto.substr(desde, pos - desde));
    r.append(nuevo);
    // Resuming after the whole match keeps matches from overlapping: replacing "aa" with "b" in
    // "aaa" gives "ba".
    desde = pos + buscado.size();
  }
  r.append(texto.substr(desde));
  return r;
}

}  // namespace hk
