/*
 * Keeps the start arguments in one static list, empty until set, and picks the likely files from
 * it.
 */
#include "argumentos_inicio.h"

#include "base/unicode.h"

namespace hk {

namespace {

std::vector<std::string>& argumentos() {
  static std::vector<std::string> a;
  return a;
}

}  // namespace

void fijar_argumentos_inicio(std::vector<std::string> a) { argumentos() = std::move(a); }

std::vector<std::string> archivos_iniciales() {
  std::vector<std::string> r;
  const auto& a = argumentos();
  // From {"app", "-v", "a.csv"} only "a.csv" is returned.
  for (size_t i = 1; i < a.size(); ++i)
    if (a[i].empty() || a[i][0] != '-') r.push_back(utf8_reparar(a[i]));
  return r;
}

}  // namespace hk
