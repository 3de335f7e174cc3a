// The join commands: "analizar" (profiles and diagnosis) and "unir" (the join run).
#include "argumentos.h"
#include "comandos.h"
#include "json_union.h"

namespace hk {

// The plan is optional for "analizar" but required for "unir". Both read it before taking the
// engine lock.
void registrar_comandos_union(TablaComandos& t) {
  t.agregar("analizar", [](App& app, const json& args) -> Respuesta {
    auto plan = arg_registro_opcional<Plan>(args, "analizar", "plan", leer_plan);
    if (!plan) return plan.fallo();
    return con_motor(
        app,
        [&](Sesion& s) {
          std::vector<std::string> ids;
          std::vector<Paso> pasos;
          // A plan with steps limits the diagnosis to its own tables, base first: base "a" with
          // steps on "b" and "c" gives the ids a, b, c.
          if (*plan && !(*plan)->pasos.empty()) {
            ids.push_back((*plan)->base);
            for (const auto& p : (*plan)->pasos) ids.push_back(p.tabla);
            pasos = (*plan)->pasos;
          } else {
            // With no plan, or one without steps, every open table is diagnosed and pasos stays
            // empty. The list belongs to the session, so it is read under the lock.
            for (const auto& tb : s.abiertas) ids.push_back(tb.id);
          }
          return diagnosticar_plan(s, ids, pasos);
        },
        [](const Diagnostico& d) -> Respuesta { return diagnostico_a_json(d); });
  });
  t.agregar("unir", [](App& app, const json& args) -> Respuesta {
    auto plan = arg_registro<Plan>(args, "unir", "plan", leer_plan);
    if (!plan) return plan.fallo();
    return con_motor(
        app, [&](Sesion& s) { return unir_plan(s, *plan, plan->permitir_grande); },
        [](const ResultadoUnion& r) -> Respuesta { return resultado_union_a_json(r); });
  });
}

}  // namespace hk
