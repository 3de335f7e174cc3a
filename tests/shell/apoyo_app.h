// An application state for command tests: a fresh session and a preferences file in a
// temporary folder, and a call helper that answers what the page would receive.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "app.h"
#include "despachador.h"

namespace hk::prueba {

struct AppDePrueba {
  CarpetaTemporal dir;
  std::unique_ptr<App> app;

  AppDePrueba()
      : app(std::make_unique<App>(dir.ruta() / "config" / "com.corvessa.quillmesh" / "preferencias.json", nueva_sesion(),
                                  preferencias_de_fabrica())) {}

  // The answer of one call: {"ok": …}, {"error": …} or {"handled": false}, as JSON.
  json llamar(const std::string& nombre, const json& args = json::object()) {
    json r = {{"handled", false}};
    despachar_comando(*app, nombre, args, [&](Resultado<std::string> x) {
      r = x ? json{{"ok", json::parse(*x)}} : json{{"error", x.error()}};
    });
    return r;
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
