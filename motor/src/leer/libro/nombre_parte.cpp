#include "leer/libro/nombre_parte.h"

#include <vector>

namespace hk {

std::string carpeta_de_parte(const std::string& parte) {
  auto barra = parte.rfind('/');
  return barra == std::string::npos ? std::string() : parte.substr(0, barra + 1);
}

std::string resolver_parte(const std::string& base, const std::string& destino) {
  // Some writers separate folders with backslashes: they are taken as slashes.
  const bool absoluto = !destino.empty() && (destino[0] == '/' || destino[0] == '\\');
  std::string completo = absoluto ? destino.substr(1) : base + destino;
  std::vector<std::string> partes;
  size_t i = 0;
  while (i <= completo.size()) {
    size_t j = completo.find_first_of("/\\", i);
    if (j == std::string::npos) j = completo.size();
    std::string seg = completo.substr(i, j - i);
    if (seg == "..") {
      if (!partes.empty()) partes.pop_back();
    } else if (!seg.empty() && seg != ".") {
      partes.push_back(seg);
    }
    i = j + 1;
  }
  std::string r;
  for (const auto& p : partes) r += (r.empty() ? "" : "/") + p;
  return r;
}

}  // namespace hk
