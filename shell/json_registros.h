// JSON forms of the records shared by several commands: cleanups, preferences, previews and
// open tables.
#pragma once

#include <string>

#include "base/sesion.h"
#include "json_lector.h"
#include "preferencias.h"

namespace hk {

// The compact text of an answer (invalid UTF-8 replaced, non-ASCII written as is).
std::string json_compacto(const json& v);

Resultado<Limpieza> leer_limpieza(const json& v);
json limpieza_a_json(const Limpieza& l);
// A list of texts as a JSON array.
json textos_a_json(const std::vector<std::string>& v);

Resultado<Preferencias> leer_preferencias(const json& v);
json preferencias_a_json(const Preferencias& p);
// The pretty text of "preferencias.json": two blanks a level, no line break at the end.
std::string preferencias_texto_bonito(const Preferencias& p);

json vista_previa_a_json(const VistaPrevia& v);
json tabla_a_json(const Tabla& t);

}  // namespace hk
