// The command runner: drives the command dispatcher without a window. Reads one JSON object
// a line, {"cmd": NAME, "args": {...}}, and writes one compact JSON line a call:
// {"ok": ANSWER}, {"error": TEXT}, or {"handled": false} for a name that is no command.
// Its arguments are the program's start arguments.
//
// For tests of the support ticket, and only here, two environment variables change where
// tickets go: HALVENKIT_SOPORTE, a base address that replaces the program's own, and
// HALVENKIT_CA, a PEM file of one more certificate authority to trust.
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>

#include "abrir_motor.h"
#include "app.h"
#include "argumentos_inicio.h"
#include "despachador.h"
#include "entrada_json.h"
#include "json_registros.h"
#include "senales_escritura.h"

int main(int argc, char** argv) {
  using namespace hk;
  fijar_argumentos_inicio(std::vector<std::string>(argv, argv + argc));
  ignorar_senales_de_escritura();
  auto sesion = abrir_motor();
  if (!sesion) {
    std::cerr << "could not start the engine: " << sesion.error() << "\n";
    return 101;
  }
  AjustesSoporte soporte;
  if (const char* base = std::getenv("HALVENKIT_SOPORTE"); base && *base) soporte.base = base;
  if (const char* ca = std::getenv("HALVENKIT_CA"); ca && *ca) soporte.autoridad_extra = ca;
  auto app = preparar_app(std::move(*sesion), std::move(soporte));
  if (!app) {
    std::cerr << "could not open Halvenkit Data: " << app.error() << "\n";
    return 101;
  }
  while (auto linea = leer_linea_entrada(std::cin)) {
    if (*linea && linea->valor().find_first_not_of(" \t\r") == std::string::npos) continue;
    Resultado<json> leido = *linea ? leer_json_entrada(linea->valor()) : Resultado<json>(linea->fallo());
    std::string salida;
    if (!leido) {
      salida = json_compacto(json{{"error", leido.error()}});
    } else if (json& pedido = *leido; !pedido.is_object() || !pedido.contains("cmd") || !pedido["cmd"].is_string()) {
      salida = json_compacto(json{{"error", "each line must be a JSON object {\"cmd\": NAME, \"args\": {...}}"}});
    } else {
      json args = pedido.contains("args") ? pedido["args"] : json::object();
      // A command that runs as a task answers from another thread: wait for it before the
      // next line.
      auto respuesta = std::make_shared<std::promise<std::string>>();
      auto llegada = respuesta->get_future();
      auto responder = [respuesta](Resultado<std::string> r) {
        respuesta->set_value(r ? "{\"ok\":" + *r + "}" : json_compacto(json{{"error", r.error()}}));
      };
      bool atendido = despachar_comando(**app, pedido["cmd"].get<std::string>(), args, responder);
      salida = atendido ? llegada.get() : "{\"handled\":false}";
    }
    std::cout << salida << "\n" << std::flush;
  }
  return 0;
}
