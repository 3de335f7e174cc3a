// The user's settings: the one record kept from one run to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exportar/opciones_csv.h"
#include "unir/limpieza.h"

namespace hk {

struct Contacto {
  std::string nombre;
  std::string correo;
  std::string telefono;
  bool operator==(const Contacto&) const = default;
};

struct Caso {
  std::string numero;
  std::string asunto;
  std::string fecha;
  bool operator==(const Caso&) const = default;
};

struct Novedades {
  std::string version;
  std::string notas;
  bool operator==(const Novedades&) const = default;
};

struct Preferencias {
  std::string tipo_union = "left";
  Limpieza limpieza{.espacios = true};
  uint64_t filas_vista = 1000;
  OpcionesCsv csv;
  std::string tema = "system";
  bool actualizar_auto = true;
  std::optional<Novedades> novedades;
  Contacto contacto;
  std::vector<Caso> casos;
  bool operator==(const Preferencias&) const = default;
};

Preferencias preferencias_de_fabrica();
// Replaces every out-of-range value of the join kind, preview rows, CSV separator and theme
// by its factory value.
Preferencias sanear_preferencias(Preferencias p);
inline Preferencias copiar_preferencias(const Preferencias& p) { return p; }

}  // namespace hk
