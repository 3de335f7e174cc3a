// Opening the engine: the in-memory database, its start-up settings and the per-run salt.
#pragma once

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// The client tag given to the database as "duckdb_api".
inline constexpr const char* kEtiquetaCliente = "halvenkit-data";

Resultado<Sesion> abrir_sesion();

}  // namespace hk
