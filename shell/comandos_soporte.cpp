// The system information and the support ticket.
#include "argumentos.h"
#include "comandos.h"
#include "info_sistema.h"
#include "soporte.h"

namespace hk {

void registrar_comandos_soporte(TablaComandos& t) {
  t.agregar("info_sistema", [](App& app, const json& args) -> Respuesta {
    auto nombres = arg_bandera(args, "info_sistema", "nombres");
    if (!nombres) return nombres.fallo();
    return info_sistema(app, *nombres);
  });
  // Runs as a task: the argument is read there too, so even its error comes from the task.
  t.agregar_tarea("enviar_ticket", [](App& app, const json& args) -> Respuesta {
    auto ticket = arg_requerido(args, "enviar_ticket", "ticket");
    if (!ticket) return ticket.fallo();
    return enviar_ticket(**ticket, app.soporte);
  });
}

}  // namespace hk
