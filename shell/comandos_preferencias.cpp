// Reading and saving the user's preferences.
#include <sys/stat.h>

#include "argumentos.h"
#include "base/archivos.h"
#include "base/error_so.h"
#include "comandos.h"
#include "json_registros.h"

namespace hk {

namespace {

// Cleans the preferences, writes the file and only then replaces the copy in memory, so a failed
// write leaves the running program on its old values. The answer holds the cleaned values, which
// may differ from those sent.
Respuesta guardar_preferencias(App& app, Preferencias p) {
  p = sanear_preferencias(std::move(p));
  auto carpeta = app.ruta_preferencias.parent_path();
  std::error_code ec;
  // A folder that already exists is no error here.
  std::filesystem::create_directories(carpeta, ec);
  if (ec) return fallo(error_so(ec.value()));
  ::chmod(carpeta.c_str(), 0700);
  auto escrito = reemplazar_archivo(app.ruta_preferencias, preferencias_texto_bonito(p), 0600);
  if (!escrito) return fallo("Can't save your preferences: " + escrito.error());
  {
    // The block releases the preferences lock before the answer is built; p is copied because the
    // answer still needs it.
    auto g = app.prefs.tomar();
    if (g.envenenado()) return fallo("Internal error.");
    *g = copiar_preferencias(p);
  }
  return preferencias_a_json(p);
}

}  // namespace

void registrar_comandos_preferencias(TablaComandos& t) {
  t.agregar("preferencias",
            [](App& app, const json&) -> Respuesta { return preferencias_a_json(preferencias_actuales(app)); });
  t.agregar("guardar_preferencias", [](App& app, const json& args) -> Respuesta {
    auto p = arg_registro<Preferencias>(args, "guardar_preferencias", "p", leer_preferencias);
    if (!p) return p.fallo();
    return guardar_preferencias(app, std::move(*p));
  });
}

}  // namespace hk
