// Opening one file as the next all-text table "t1", "t2", … of the session.
#pragma once

#include <optional>
#include <string>

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

Resultado<Tabla> abrir_archivo(Sesion& s, const std::string& ruta, const std::optional<std::string>& hoja);

// The last component of a path ("" when it has none: a root, or a path ending in "..").
std::string ultimo_componente(const std::string& ruta);
// The lower-cased extension of the last component; nullopt when it has none.
std::optional<std::string> extension_de(const std::string& ruta);

}  // namespace hk
