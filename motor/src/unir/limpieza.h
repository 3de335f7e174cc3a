// The six key cleanups of a join step or a comparison, as flags.
#pragma once

namespace hk {

struct Limpieza {
  bool espacios = false;
  bool mayusculas = false;
  bool ceros = false;
  bool decimales = false;
  bool fechas = false;
  bool numeros = false;

  bool operator==(const Limpieza&) const = default;
};

}  // namespace hk
