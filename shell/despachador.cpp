#include "despachador.h"

#include <new>

#include "comandos.h"
#include "json_registros.h"

namespace hk {

namespace {

const TablaComandos& tabla() {
  static const TablaComandos t = [] {
    TablaComandos x;
    registrar_comandos_archivos(x);
    registrar_comandos_preferencias(x);
    registrar_comandos_desarrollo(x);
    registrar_comandos_union(x);
    registrar_comandos_exportar(x);
    registrar_comandos_soporte(x);
    registrar_comandos_phi(x);
    registrar_comandos_comparar(x);
    return x;
  }();
  return t;
}

// The answer of one command's work; never throws.
Resultado<std::string> ejecutar(const Comando& c, App& app, const json& args) {
  try {
    Respuesta r = c(app, args);
    return r ? Resultado<std::string>(json_compacto(*r)) : Resultado<std::string>(r.fallo());
  } catch (const std::bad_alloc&) {
    // Memory ran out outside the engine's work (reading the arguments, writing the answer).
    return fallo_sin_memoria();
  } catch (...) {
    // A fault inside the work: the engine lock it held is now poisoned; the call still answers.
    return fallo(kMensajeEnvenenado);
  }
}

}  // namespace

void responder_desde_tarea(App& app, Comando c, json args, Respondedor responder) {
  bool lanzada = app.tareas.lanzar([&app, c = std::move(c), args = std::move(args), responder] {
    auto respuesta = ejecutar(c, app, args);
    try {
      responder(std::move(respuesta));
    } catch (...) {
      // The responder's own fault must not end the program.
    }
  });
  if (!lanzada) responder(fallo(kMensajeEnvenenado));
}

bool despachar_comando(App& app, std::string_view nombre, const json& args, const Respondedor& responder) {
  if (const Comando* t = tabla().buscar_tarea(nombre)) {
    // The whole call moves into the task, which answers when its work ends.
    responder_desde_tarea(app, *t, args, responder);
    return true;
  }
  const Comando* c = tabla().buscar(nombre);
  if (!c) return false;
  responder(ejecutar(*c, app, args));
  return true;
}

}  // namespace hk
