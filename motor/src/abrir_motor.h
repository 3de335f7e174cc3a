// Opening the whole engine: a session that knows the tables the engine's steps make.
#pragma once

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// A new session (see `abrir_sesion`) whose previews also accept the join's result table and
// the comparison's result tables.
Resultado<Sesion> abrir_motor();

}  // namespace hk
