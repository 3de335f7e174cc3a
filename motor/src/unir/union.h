// The join run: checks a plan, counts each step through its key maps, estimates the size,
// and creates the table "resultado" with one statement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"
#include "unir/mapas_clave.h"
#include "unir/plan.h"

namespace hk {

// The table a join run creates, and its name as the user sees it.
inline constexpr const char* kTablaResultado = "resultado";
inline constexpr const char* kEtiquetaResultado = "Result";

struct ResumenPaso {
  std::string contra, tabla;
  uint64_t filas_izq = 0, filas_der = 0;
  uint64_t unidas_izq = 0, unidas_der = 0;
  uint64_t solas_izq = 0, solas_der = 0;
  uint64_t vacias_izq = 0, vacias_der = 0;
  uint64_t repetidas_der = 0;
  uint64_t filas_estimadas = 0;
  OrdenFecha orden_fecha_izq, orden_fecha_der;
  std::vector<Sugerencia> sugerencias;
  std::vector<std::string> ejemplos_izq, ejemplos_der;
};

struct ResultadoUnion {
  uint64_t filas = 0;
  std::vector<std::string> columnas;
  std::vector<std::pair<std::string, std::string>> fuentes;
  std::vector<ResumenPaso> pasos;
};

// "This join would create about {} rows …" with the estimate taken to two significant digits.
std::string mensaje_union_grande(double estimado);

// Whether an estimate is over the size limits, given the largest row count involved.
bool es_grande(double estimado, uint64_t mayor);

// For each key, "{tabla}.{columna} IS NOT DISTINCT FROM {mapa}.{alias}", joined by " AND ".
std::string condicion_on(const std::vector<std::string>& alias, std::string_view tabla,
                         const std::vector<std::string>& columnas, std::string_view mapa);

Resultado<ResultadoUnion> unir_plan(Sesion& s, const Plan& plan, bool permitir_grande);

}  // namespace hk
