// The diagnosis of a join plan: profiles of the tables, and per step why the keys may not
// match, the cleanups that would make the most rows match, and a rating.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analizar/perfil.h"
#include "base/resultado.h"
#include "base/sesion.h"
#include "unir/plan.h"

namespace hk {

struct Chequeo {
  uint64_t paso = 0;
  std::string contra, tabla;
  std::vector<PerfilColumna> izq, der;
  std::string estado;
  std::vector<std::string> avisos;
  Limpieza sugerida;
  uint64_t filas_izq = 0;
  uint64_t unen_actual = 0;
  uint64_t unen_sugerida = 0;
  uint64_t filas_estimadas = 0;
  bool grande = false;
};

struct Diagnostico {
  std::vector<PerfilTabla> tablas;
  std::vector<Chequeo> chequeos;
};

// "numero", "fecha", "si_no", "vacio" or "texto".
std::string_view clase_de_tipo(std::string_view tipo);

Resultado<Diagnostico> diagnosticar_plan(const Sesion& s, const std::vector<std::string>& ids,
                                         const std::vector<Paso>& pasos);

}  // namespace hk
