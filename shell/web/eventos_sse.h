// Server-sent events of the test host: every event goes to every page listening.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "json_lector.h"

namespace hk::web {

class EventosSse {
 public:
  struct Oyente {
    std::deque<std::string> pendientes;  // whole "event: …\ndata: …\n\n" blocks
  };

  std::shared_ptr<Oyente> suscribir();
  void desuscribir(const std::shared_ptr<Oyente>& o);
  // Sends the event to every listener; answers how many there were.
  size_t emitir(const std::string& nombre, const json& datos);
  // Waits until at least one page listens, or the wait ends; answers whether one listens.
  bool esperar_oyente(int milisegundos);
  // The next block of a listener; an empty text after `milisegundos` with nothing to send
  // (the caller then sends a keep-alive comment) or when the host stops.
  std::string siguiente(const std::shared_ptr<Oyente>& o, int milisegundos);
  void detener();

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<Oyente>> oyentes_;
  bool detenido_ = false;
};

// One event as the SSE wire form: "event: NAME\ndata: JSON\n\n".
std::string bloque_sse(const std::string& nombre, const json& datos);

}  // namespace hk::web
