// JSON forms of the comparison records: the plan read from the page, the summary written back,
// and the label and value pairs of the comparison workbook.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "comparar/informe_comparacion.h"
#include "json_lector.h"

namespace hk {

// `viejo`, `nuevo` and `claves` required; `limpieza` all off and `ignorar_espacios` true when
// missing.
Resultado<PlanComparar> leer_plan_comparar(const json& v);
json informe_comparacion_a_json(const InformeComparacion& r);

// A list whose every element is an array of exactly two texts.
Resultado<std::vector<std::pair<std::string, std::string>>> leer_pares_de_textos(const json& v);

}  // namespace hk
