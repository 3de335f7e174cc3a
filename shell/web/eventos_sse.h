// Server-sent events of the test host: every event goes to every page listening. At most
// kTopeOyentes listen at once; a listener that falls behind by more than kTopePendientes events
// or kTopeBytesPendientes bytes (a client that doesn't read its stream) is dropped: its events
// are let go and its stream ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "json_lector.h"

namespace hk::web {

inline constexpr size_t kTopeOyentes = 8;
inline constexpr size_t kTopePendientes = 64;
inline constexpr size_t kTopeBytesPendientes = size_t{32} << 20;

class EventosSse {
 public:
  using Bloque = std::shared_ptr<const std::string>;
  struct Oyente {
    std::deque<Bloque> pendientes;  // whole "event: …\ndata: …\n\n" blocks
    size_t bytes = 0;               // their size
    bool descartado = false;        // fell too far behind
  };
  // What a listener's stream sends next.
  struct Siguiente {
    bool fin = false;  // the host stops, or the listener was dropped: the stream ends
    Bloque bloque;     // the next block; none when the wait ended first
  };

  // A new listener; none when kTopeOyentes listen already.
  std::shared_ptr<Oyente> suscribir();
  void desuscribir(const std::shared_ptr<Oyente>& o);
  // Sends the event to every listener; answers how many there were.
  size_t emitir(const std::string& nombre, const json& datos);
  // Waits until at least one page listens, or the wait ends; answers whether one listens.
  bool esperar_oyente(int milisegundos);
  // The next block of a listener, waiting up to `milisegundos` for one.
  Siguiente siguiente(const std::shared_ptr<Oyente>& o, int milisegundos);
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
