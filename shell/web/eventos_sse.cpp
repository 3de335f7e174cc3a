/*
 * Fans events out to the listeners' queues, all under one mutex and one condition variable.
 * `emitir` appends a shared block to each queue or drops the listener, and each stream takes its
 * blocks one by one through `siguiente`. `detener` wakes all waiters for good.
 */
#include "eventos_sse.h"

#include <algorithm>
#include <chrono>

#include "json_registros.h"

namespace hk::web {

std::string bloque_sse(const std::string& nombre, const json& datos) {
  // Compact JSON holds no line break, and the name is one of the program's own words.
  return "event: " + nombre + "\ndata: " + json_compacto(datos) + "\n\n";
}

std::shared_ptr<EventosSse::Oyente> EventosSse::suscribir() {
  std::lock_guard l(m_);
  if (oyentes_.size() >= kTopeOyentes) return nullptr;
  auto o = std::make_shared<Oyente>();
  oyentes_.push_back(o);
  // Streams wait on the same variable as `esperar_oyente`, so waking just one could miss it.
  cv_.notify_all();
  return o;
}

void EventosSse::desuscribir(const std::shared_ptr<Oyente>& o) {
  std::lock_guard l(m_);
  oyentes_.erase(std::remove(oyentes_.begin(), oyentes_.end(), o), oyentes_.end());
}

size_t EventosSse::emitir(const std::string& nombre, const json& datos) {
  // One block, shared by every listener's queue.
  auto b = std::make_shared<const std::string>(bloque_sse(nombre, datos));
  std::lock_guard l(m_);
  // Counted before the drops below, so it includes listeners dropped by this event.
  const size_t n = oyentes_.size();
  for (auto& o : oyentes_) {
    // One block always fits, however large; more only within the bounds.
    if (!o->pendientes.empty() &&
        (o->pendientes.size() >= kTopePendientes || o->bytes + b->size() > kTopeBytesPendientes)) {
      // The stream still holds its `Oyente` after removal from the list; this flag tells it to
      // end.
      o->descartado = true;
      o->pendientes.clear();
      o->bytes = 0;
      continue;
    }
    o->pendientes.push_back(b);
    o->bytes += b->size();
  }
  oyentes_.erase(std::remove_if(oyentes_.begin(), oyentes_.end(), [](const auto& o) { return o->descartado; }),
                 oyentes_.end());
  cv_.notify_all();
  return n;
}

bool EventosSse::esperar_oyente(int ms) {
  std::unique_lock l(m_);
  return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return !oyentes_.empty() || detenido_; }) &&
         !oyentes_.empty();
}

EventosSse::Siguiente EventosSse::siguiente(const std::shared_ptr<Oyente>& o, int ms) {
  std::unique_lock l(m_);
  cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return !o->pendientes.empty() || o->descartado || detenido_; });
  // Stopping comes before pending blocks, which are then left unsent.
  if (detenido_ || o->descartado) return {true, nullptr};
  if (o->pendientes.empty()) return {};
  Siguiente s{false, std::move(o->pendientes.front())};
  o->pendientes.pop_front();
  // `s.bloque` keeps the block alive after the pop.
  o->bytes -= s.bloque->size();
  return s;
}

void EventosSse::detener() {
  std::lock_guard l(m_);
  detenido_ = true;
  cv_.notify_all();
}

}  // namespace hk::web
