// The exact number of rows a join chain gives, counted without building it: each step carries
// forward only the key values that later steps join on, with the number of chain rows that hold
// them, so a key repeated across steps is multiplied out as the join would.
#pragma once

#include <cstdint>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"
#include "unir/mapas_clave.h"
#include "unir/plan.h"

namespace hk {

// Past this many groups in one step the count stops: the chain is at least that large.
inline constexpr uint64_t kGruposMaximosConteo = 20000000;

// The rows of the chain of `plan`, whose steps' key maps are `mapas` (in step order). When a
// step would pair more than kGruposMaximosConteo groups, that number of pairs is the answer: the
// join would build at least as many rows on the way.
Resultado<double> contar_filas_cadena(const Sesion& s, const Plan& plan, const std::vector<MapasClave>& mapas);

}  // namespace hk
