#include "despachador.h"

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
    registrar_comandos_comparar(x);
    return x;
  }();
  return t;
}

}  // namespace

bool despachar_comando(App& app, std::string_view nombre, const json& args, const Respondedor& responder) {
  const Comando* c = tabla().buscar(nombre);
  if (!c) return false;
  Resultado<std::string> respuesta = fallo(kMensajeEnvenenado);
  try {
    Respuesta r = (*c)(app, args);
    respuesta = r ? Resultado<std::string>(json_compacto(*r)) : Resultado<std::string>(r.fallo());
  } catch (...) {
    // A fault inside the work: the engine lock it held is now poisoned; the call still answers.
  }
  responder(std::move(respuesta));
  return true;
}

}  // namespace hk
