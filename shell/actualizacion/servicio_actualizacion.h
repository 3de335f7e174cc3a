// The update and restart services of the page, shared by the window and the test host:
//   {"servicio": "buscar_actualizacion"} -> null, or the offer {version, version_actual, fecha, notas}
//   {"servicio": "instalar_actualizacion", "version": V} -> null once installed; progress
//       events "actualizacion": {"tipo": "inicio", "total"?}, {"tipo": "progreso", "bytes"},
//       {"tipo": "fin"}
//   {"servicio": "reiniciar"} -> null; the host restarts the program
//   {"servicio": "retraso_actualizacion"} -> the milliseconds the page waits after its start-up
//       before its automatic check
// The check and the installation run off the caller's thread and answer later.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actualizacion/actualizador.h"
#include "base/resultado.h"
#include "contexto_app.h"
#include "json_lector.h"
#include "tareas.h"

namespace hk::actualizacion {

// The answer of one message, as the bridge hands it on: the JSON text, or the failure text.
using FinServicio = std::function<void(Resultado<std::string>)>;

// The settings compiled into the program: the manifest address and the public key of the
// update service's configuration; the install tree of the running program.
AjustesActualizacion ajustes_de_contexto(const ContextoApp& c);

// The real path of the running program ("/proc/self/exe").
std::optional<std::filesystem::path> programa_propio();

// The installer's start-up hook, run first by every program that installs updates: when the
// running program is an installed one, an installation into its tree that was cut short is
// finished or undone, and what it left is removed (diario_instalacion.h).
Resultado<void> recuperar_arbol_propio();

// Starts `programa` with `argumentos` (after its own name) in a session of its own.
Resultado<void> lanzar_programa(const std::filesystem::path& programa, const std::vector<std::string>& argumentos);

class ServicioActualizacion {
 public:
  using Emisor = std::function<void(const std::string& nombre, const json& datos)>;
  using Reiniciar = std::function<Resultado<void>()>;

  ServicioActualizacion(AjustesActualizacion ajustes, VersionSemantica actual, Emisor emitir, Reiniciar reiniciar);
  ServicioActualizacion(const ServicioActualizacion&) = delete;
  ServicioActualizacion& operator=(const ServicioActualizacion&) = delete;

  // Answers the four services above through `fin`, exactly once, now or later; false (and
  // nothing answered) for any other service name.
  bool atender(const ContextoApp& c, std::string_view ventana, std::string_view nombre, const json& mensaje,
               const FinServicio& fin);

 private:
  const AjustesActualizacion ajustes_;
  const VersionSemantica actual_;
  const Emisor emitir_;
  const Reiniciar reiniciar_;
  std::mutex m_;
  std::optional<Oferta> oferta_;  // the last offer found
  bool instalando_ = false;
  // Declared last: every running check or installation ends before the rest goes away.
  Tareas tareas_;
};

}  // namespace hk::actualizacion
