// The command phi: the columns of a table that hold protected health information.
#include "argumentos.h"
#include "comandos.h"
#include "json_phi.h"
#include "phi/detectar_phi.h"

namespace hk {

void registrar_comandos_phi(TablaComandos& t) {
  t.agregar("phi", [](App& app, const json& args) -> Respuesta {
    auto origen = arg_texto(args, "phi", "origen");
    if (!origen) return origen.fallo();
    return con_motor(
        app, [&](Sesion& s) { return detectar_phi(s, *origen); },
        [](const std::vector<Hallazgo>& v) -> Respuesta { return hallazgos_a_json(v); });
  });
}

}  // namespace hk
