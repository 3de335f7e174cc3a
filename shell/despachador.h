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

// Runs `trabajo` as a task of `app.tareas`, off the caller's thread, with copies of `args` and
// `responder`. `responder` is answered exactly once: from the task, also when the work faults,
// or at once when no task can be started.
void responder_desde_tarea(App& app, std::function<Resultado<json>(App&, const json&)> trabajo, json args,
                           Respondedor responder);

// Finds the command by its exact name and answers `responder` exactly once. Returns false,
// leaving `responder` untouched, when the name is no command.
//
// Most commands answer before this returns, on the caller's thread. A command that runs as a
// task (`enviar_ticket`) keeps a copy of `args` and of `responder` and answers later from
// another thread, also when its work faults; so a responder must stay valid after this
// returns and may be called from any thread. A host that needs the answer before it goes on
// waits for that call.
bool despachar_comando(App& app, std::string_view nombre, const json& args, const Respondedor& responder);

}  // namespace hk
