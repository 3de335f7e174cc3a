// An application state for command tests: a fresh session and a preferences file in a
// temporary folder, and a call helper that answers what the page would receive.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "app.h"
#include "despachador.h"

namespace hk::prueba {

struct AppDePrueba {
  CarpetaTemporal dir;
  std::unique_ptr<App> app;

  explicit AppDePrueba(AjustesSoporte soporte = {})
      : app(std::make_unique<App>(dir.ruta() / "config" / "com.corvessa.quillmesh" / "preferencias.json",
                                  nueva_sesion(), preferencias_de_fabrica(), std::move(soporte))) {}

  // The answer of one call: {"ok": …}, {"error": …} or {"handled": false}, as JSON. Waits
  // for a command that answers from a task.
  json llamar(const std::string& nombre, const json& args = json::object()) {
    auto respuesta = std::make_shared<std::promise<json>>();
    auto llegada = respuesta->get_future();
    bool atendido = despachar_comando(*app, nombre, args, [respuesta](Resultado<std::string> x) {
      respuesta->set_value(x ? json{{"ok", json::parse(*x)}} : json{{"error", x.error()}});
    });
    return atendido ? llegada.get() : json{{"handled", false}};
  }

  // Poisons the engine lock as a fault inside a command would.
  void envenenar_motor() {
    try {
      auto g = bloquear_sesion(*app);
      throw std::runtime_error("fault");
    } catch (const std::runtime_error&) {
    }
  }
};

}  // namespace hk::prueba
