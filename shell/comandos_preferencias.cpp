// Reading and saving the user's preferences.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "argumentos.h"
#include "comandos.h"
#include "json_registros.h"
#include "leer/archivo_temporal.h"

namespace hk {

namespace {

// Writes the whole text to a new file beside `ruta` and renames it over `ruta`, so that a
// failure never leaves a truncated file. The file is readable by the user alone.
Resultado<void> escribir_reemplazando(const std::filesystem::path& ruta, const std::string& texto) {
  auto nueva = ruta;
  nueva += ".nuevo-" + std::to_string(::getpid());
  int fd = ::open(nueva.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fallo(error_so(errno));
  std::string_view resto = texto;
  int error = 0;
  while (!resto.empty()) {
    ssize_t n = ::write(fd, resto.data(), resto.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    resto.remove_prefix(static_cast<size_t>(n));
  }
  if (!error && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(nueva.c_str(), ruta.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(nueva.c_str());
    return fallo(error_so(error));
  }
  return exito();
}

Respuesta guardar_preferencias(App& app, Preferencias p) {
  p = sanear_preferencias(std::move(p));
  auto carpeta = app.ruta_preferencias.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(carpeta, ec);
  if (ec) return fallo(error_so(ec.value()));
  ::chmod(carpeta.c_str(), 0700);
  auto escrito = escribir_reemplazando(app.ruta_preferencias, preferencias_texto_bonito(p));
  if (!escrito) return fallo("Can't save your preferences: " + escrito.error());
  {
    auto g = app.prefs.tomar();
    if (g.envenenado()) return fallo("Internal error.");
    *g = copiar_preferencias(p);
  }
  return preferencias_a_json(p);
}

}  // namespace

void registrar_comandos_preferencias(TablaComandos& t) {
  t.agregar("preferencias", [](App& app, const json&) -> Respuesta {
    return preferencias_a_json(preferencias_actuales(app));
  });
  t.agregar("guardar_preferencias", [](App& app, const json& args) -> Respuesta {
    auto p = arg_registro<Preferencias>(args, "guardar_preferencias", "p", leer_preferencias);
    if (!p) return p.fallo();
    return guardar_preferencias(app, std::move(*p));
  });
}

}  // namespace hk
