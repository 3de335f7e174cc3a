// JSON forms of the join records: the plan read from the page, the diagnosis and the join
// result written back.
#pragma once

#include "json_lector.h"
#include "unir/diagnostico.h"
#include "unir/plan.h"
#include "unir/union.h"

namespace hk {

Resultado<TipoUnion> leer_tipo_union(const json& v);
Resultado<Clave> leer_clave(const json& v);
Resultado<Salida> leer_salida(const json& v);
Resultado<Paso> leer_paso(const json& v);
Resultado<Plan> leer_plan(const json& v);

json perfil_columna_a_json(const PerfilColumna& p);
json perfil_tabla_a_json(const PerfilTabla& t);
json diagnostico_a_json(const Diagnostico& d);
json resultado_union_a_json(const ResultadoUnion& r);

}  // namespace hk
