#include "leer/libro/relaciones.h"

#include <cstring>

#include "leer/libro/nombre_parte.h"

namespace hk {

std::string parte_de_relaciones(const std::string& parte) {
  std::string base = carpeta_de_parte(parte);
  return base + "_rels/" + parte.substr(base.size()) + ".rels";
}

std::optional<Relacion> relacion_de(const char** atributos) {
  Relacion r;
  bool externo = false, con_destino = false;
  for (size_t i = 0; atributos[i]; i += 2) {
    const char* a = atributos[i];
    if (std::strcmp(a, "Id") == 0) {
      r.id = atributos[i + 1];
    } else if (std::strcmp(a, "Type") == 0) {
      r.tipo = atributos[i + 1];
    } else if (std::strcmp(a, "Target") == 0) {
      r.destino = atributos[i + 1];
      con_destino = true;
    } else if (std::strcmp(a, "TargetMode") == 0) {
      externo = std::strcmp(atributos[i + 1], "External") == 0;
    }
  }
  if (externo || !con_destino) return std::nullopt;
  return r;
}

std::string_view tipo_corto(const Relacion& r) {
  std::string_view t = r.tipo;
  return t.substr(t.rfind('/') + 1);
}

}  // namespace hk
