/*
 * Builds the application state at start-up and gives access to its locked parts. `preparar_app`
 * finds the user's folder, loads the preferences from it and hands both to `App`; later callers
 * reach the session through a guard and the preferences as a copy.
 */
#include "app.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/unicode.h"
#include "json_registros.h"
#include "producto.h"

namespace hk {

// The returned guard holds the engine lock for as long as the caller keeps it; a poisoned lock is
// released on return.
Resultado<GuardaSesion> bloquear_sesion(App& app) {
  auto g = app.sesion.tomar();
  if (g.envenenado()) return fallo(kMensajeEnvenenado);
  return g;
}

Preferencias preferencias_actuales(App& app) {
  auto g = app.prefs.tomar();
  if (g.envenenado()) return preferencias_de_fabrica();
  // Copied under the lock, so the caller can use the result without holding it.
  return copiar_preferencias(*g);
}

Resultado<std::filesystem::path> carpeta_usuario() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // A relative XDG_CONFIG_HOME is treated like an unset one.
  if (xdg && *xdg && std::filesystem::path(xdg).is_absolute()) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return fallo("could not find the user's configuration folder: HOME is not set");
    base = std::filesystem::path(home) / ".config";
  }
  return base / kIdentificador;
}

Preferencias cargar_preferencias(const std::filesystem::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return sanear_preferencias(preferencias_de_fabrica());
  std::ostringstream os;
  os << f.rdbuf();
  if (f.bad()) return sanear_preferencias(preferencias_de_fabrica());
  std::string texto = os.str();
  // The JSON reader would skip a byte-order mark silently and keep the last of two equal
  // members: this file accepts neither.
  if (!utf8_valido(texto) || texto.rfind("\xEF\xBB\xBF", 0) == 0 || miembro_repetido(texto))
    return sanear_preferencias(preferencias_de_fabrica());
  // Exceptions are off, so malformed or empty text gives a discarded value.
  json v = json::parse(texto, nullptr, false);
  if (v.is_discarded()) return sanear_preferencias(preferencias_de_fabrica());
  auto p = leer_preferencias(v);
  if (!p) return sanear_preferencias(preferencias_de_fabrica());
  return sanear_preferencias(std::move(*p));
}

Resultado<std::unique_ptr<App>> preparar_app(Sesion sesion, AjustesSoporte soporte) {
  auto carpeta = carpeta_usuario();
  // A missing folder path is the one failure passed on; bad preferences don't stop the start.
  if (!carpeta) return carpeta.fallo();
  auto ruta = *carpeta / "preferencias.json";
  Preferencias p = cargar_preferencias(ruta);
  return std::make_unique<App>(ruta, std::move(sesion), std::move(p), std::move(soporte));
}

}  // namespace hk
