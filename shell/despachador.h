// The one handler of every page command.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app.h"
#include "json_lector.h"

namespace hk {

// Receives the answer of one call: the JSON text of the result, or the error text.
using Respondedor = std::function<void(Resultado<std::string>)>;

// Finds the command by its exact name and answers `responder` exactly once. Returns false,
// leaving `responder` untouched, when the name is no command.
bool despachar_comando(App& app, std::string_view nombre, const json& args, const Respondedor& responder);

}  // namespace hk
