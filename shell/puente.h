// The bridge between the page and the native side, shared by the window and the test host:
// one message of the page ({"cmd": NAME, "args": {...}} or {"servicio": NAME, ...}) in, one
// answer out, exactly once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app.h"
#include "contexto_app.h"
#include "json_lector.h"

namespace hk {

namespace actualizacion {
class ServicioActualizacion;
}

// Reads the JSON text of one message from the page. Every command message the hosts receive
// goes through this one function.
Resultado<json> leer_json_mensaje(std::string_view texto);

struct FiltroDialogo {
  std::string nombre;
  std::vector<std::string> extensiones;
};

struct PedidoAbrir {
  std::optional<std::string> titulo;
  std::vector<FiltroDialogo> filtros;
  bool multiple = false;
};
struct PedidoGuardar {
  std::optional<std::string> titulo;
  std::string nombre;
  std::vector<FiltroDialogo> filtros;
};
struct PedidoCarpeta {
  std::optional<std::string> titulo;
};
struct PedidoPreguntar {
  std::optional<std::string> titulo;
  std::string mensaje;
  std::string tipo = "info";  // "info", "warning" or "error"
  std::string aceptar, cancelar;
};

// The native dialogs of a host. Each answers through its callback exactly once, now or later.
class Dialogos {
 public:
  virtual ~Dialogos() = default;
  virtual void abrir(const PedidoAbrir& p, std::function<void(Resultado<std::vector<std::string>>)> fin) = 0;
  virtual void guardar(const PedidoGuardar& p, std::function<void(Resultado<std::optional<std::string>>)> fin) = 0;
  virtual void carpeta(const PedidoCarpeta& p, std::function<void(Resultado<std::optional<std::string>>)> fin) = 0;
  virtual void preguntar(const PedidoPreguntar& p, std::function<void(Resultado<bool>)> fin) = 0;
};

// The answer of one message: the JSON text of the value, or the failure text.
using FinMensaje = std::function<void(Resultado<std::string>)>;

// Runs a command of the dispatcher; a name that is no command answers the shell's own error.
void atender_comando(App& app, std::string_view nombre, const json& args, const FinMensaje& fin);

// Runs a shell service ({"servicio": NAME, ...}) granted to window `ventana`; the update and
// restart services go to `actualizacion` when the host has one.
void atender_servicio(const ContextoApp& c, std::string_view ventana, Dialogos& d, const json& mensaje, FinMensaje fin,
                      actualizacion::ServicioActualizacion* actualizacion = nullptr);

// Reads and runs one message of the page: a command or a service.
void atender_mensaje(App& app, const ContextoApp& c, std::string_view ventana, Dialogos& d, std::string_view texto,
                     FinMensaje fin, actualizacion::ServicioActualizacion* actualizacion = nullptr);

// The window's reply text: {"ok": VALUE} or {"error": TEXT}.
std::string respuesta_ventana(const Resultado<std::string>& r);

// The data of a drag-and-drop event ("arrastre"): {"tipo": ..., "rutas": [...]}.
json datos_arrastre(std::string_view tipo, const std::vector<std::string>& rutas);

}  // namespace hk
