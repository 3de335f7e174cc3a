// The request and the answer of a comparison of an older and a newer version of a table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "unir/limpieza.h"
#include "unir/plan.h"

namespace hk {

struct PlanComparar {
  std::string viejo;
  std::string nuevo;
  std::vector<Clave> claves;  // izq: column of the older table, der: of the newer one
  Limpieza limpieza;
  bool ignorar_espacios = true;
};

// Changed cells of one column (its newer name).
struct CambiosColumna {
  std::string columna;
  uint64_t cambios = 0;

  bool operator==(const CambiosColumna&) const = default;
};

struct InformeComparacion {
  uint64_t filas_viejo = 0;
  uint64_t filas_nuevo = 0;
  uint64_t iguales = 0;
  uint64_t cambiadas = 0;
  uint64_t nuevas = 0;
  uint64_t borradas = 0;
  uint64_t celdas_cambiadas = 0;
  uint64_t mismo_valor = 0;
  uint64_t repetidas_viejo = 0;
  uint64_t repetidas_nuevo = 0;
  uint64_t sin_clave_viejo = 0;
  uint64_t sin_clave_nuevo = 0;
  uint64_t solo_mayusculas = 0;
  uint64_t vacio_vs_nulo = 0;
  std::vector<std::string> columnas;
  std::vector<std::string> solo_viejo;
  std::vector<std::string> solo_nuevo;
  std::vector<std::string> columnas_ambiguas;
  std::vector<CambiosColumna> por_columna;

  bool operator==(const InformeComparacion&) const = default;
};

}  // namespace hk
