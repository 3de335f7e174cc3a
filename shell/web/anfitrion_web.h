// The test host: the page's files and the command bridge behind a small HTTP server on
// 127.0.0.1, every path under a random prefix. Dialogs and drops are scripted by tests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>

#include "actualizacion/servicio_actualizacion.h"
#include "app.h"
#include "contexto_app.h"
#include "web/dialogos_guionados.h"
#include "web/eventos_sse.h"
#include "web/hilo_comandos.h"
#include "web/servidor_acotado.h"

namespace hk::web {

class AnfitrionWeb {
 public:
  AnfitrionWeb(App& app, const ContextoApp& contexto);

  // Binds a free port of 127.0.0.1 and answers the base URL "http://127.0.0.1:PORT/TOKEN/".
  Resultado<std::string> enlazar();
  // Serves until `detener`.
  void servir();
  void detener();
  // Sends an event to every page listening.
  void emitir(const std::string& nombre, const json& datos) { eventos_.emitir(nombre, datos); }
  // The update and restart services, when the host has them.
  void usar_actualizacion(actualizacion::ServicioActualizacion* s) { actualizacion_ = s; }

 private:
  void rutas();
  void responder_fallo(httplib::Response& res, int estado, const std::string& texto);
  bool origen_propio(const httplib::Request& req) const;

  App& app_;
  const ContextoApp& contexto_;
  ServidorAcotado servidor_;
  std::string token_, origen_, politica_;
  int puerto_ = 0;
  HiloComandos comandos_;  // commands run one at a time on one thread, as in the window
  DialogosGuionados dialogos_;
  EventosSse eventos_;
  std::atomic<bool> detenido_{false};
  std::atomic<bool> servido_{false};  // servir has returned (or never listened)
  actualizacion::ServicioActualizacion* actualizacion_ = nullptr;
};

// 128 random bits as 32 lower-case hexadecimal digits.
Resultado<std::string> token_aleatorio();

}  // namespace hk::web
