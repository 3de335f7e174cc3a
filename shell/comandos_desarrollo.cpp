// archivos_iniciales and the page's inert development hooks.
#include "argumentos.h"
#include "argumentos_inicio.h"
#include "comandos.h"

namespace hk {

// None of these handlers touches App or takes a lock, so they answer even while the engine is
// busy.
void registrar_comandos_desarrollo(TablaComandos& t) {
  t.agregar("archivos_iniciales", [](App&, const json&) -> Respuesta { return json(archivos_iniciales()); });
  // The text is checked for presence and type, then dropped.
  t.agregar("registrar", [](App&, const json& args) -> Respuesta {
    auto texto = arg_texto(args, "registrar", "texto");
    if (!texto) return texto.fallo();
    return json(nullptr);
  });
  // Both arguments are checked first, so a malformed call gets its argument error; a well-formed
  // one still ends in the fixed failure.
  t.agregar("guardar_instantanea", [](App&, const json& args) -> Respuesta {
    auto nombre = arg_texto(args, "guardar_instantanea", "nombre");
    if (!nombre) return nombre.fallo();
    auto html = arg_texto(args, "guardar_instantanea", "html");
    if (!html) return html.fallo();
    return fallo("no disponible");
  });
  // This and the two below give a constant answer, whatever the arguments.
  t.agregar("historia_instantaneas", [](App&, const json&) -> Respuesta { return json(""); });
  t.agregar("autoprueba", [](App&, const json&) -> Respuesta { return json(false); });
  t.agregar("autoprueba_update", [](App&, const json&) -> Respuesta { return json(false); });
}

}  // namespace hk
