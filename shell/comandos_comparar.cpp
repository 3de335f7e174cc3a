// The comparison commands: "comparar" (the comparison run) and "exportar_comparacion" (its
// workbook).
#include "argumentos.h"
#include "comandos.h"
#include "comparar/comparar_versiones.h"
#include "comparar/libro_comparacion.h"
#include "json_comparar.h"

namespace hk {

// Both commands read their arguments before con_motor takes the engine lock, so a malformed
// request never waits for a running job.
void registrar_comandos_comparar(TablaComandos& t) {
  t.agregar("comparar", [](App& app, const json& args) -> Respuesta {
    auto plan = arg_registro<PlanComparar>(args, "comparar", "plan", leer_plan_comparar);
    if (!plan) return plan.fallo();
    return con_motor(
        app, [&](Sesion& s) { return comparar_versiones(s, *plan); },
        [](const InformeComparacion& r) -> Respuesta { return informe_comparacion_a_json(r); });
  });
  t.agregar("exportar_comparacion", [](App& app, const json& args) -> Respuesta {
    constexpr std::string_view cmd = "exportar_comparacion";
    // Arguments are checked in order: with both "ruta" and "resumen" wrong, only the error for
    // "ruta" is reported.
    auto ruta = arg_ruta(args, cmd, "ruta");
    if (!ruta) return ruta.fallo();
    auto resumen =
        arg_registro<std::vector<std::pair<std::string, std::string>>>(args, cmd, "resumen", leer_pares_de_textos);
    if (!resumen) return resumen.fallo();
    // No plan is passed for the export: guardar_comparacion gets just the session, the path and
    // the summary pairs, and so it must run under the lock.
    return con_motor(
        app,
        [&](Sesion& s) -> Resultado<bool> {
          HK_PROBAR(guardar_comparacion(s, *ruta, *resumen));
          return true;
        },
        [](bool) -> Respuesta { return json(nullptr); });
  });
}

}  // namespace hk
