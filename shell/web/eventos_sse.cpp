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
  auto o = std::make_shared<Oyente>();
  std::lock_guard l(m_);
  oyentes_.push_back(o);
  cv_.notify_all();
  return o;
}

void EventosSse::desuscribir(const std::shared_ptr<Oyente>& o) {
  std::lock_guard l(m_);
  oyentes_.erase(std::remove(oyentes_.begin(), oyentes_.end(), o), oyentes_.end());
}

size_t EventosSse::emitir(const std::string& nombre, const json& datos) {
  std::string b = bloque_sse(nombre, datos);
  std::lock_guard l(m_);
  for (auto& o : oyentes_) o->pendientes.push_back(b);
  cv_.notify_all();
  return oyentes_.size();
}

bool EventosSse::esperar_oyente(int ms) {
  std::unique_lock l(m_);
  return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return !oyentes_.empty() || detenido_; }) &&
         !oyentes_.empty();
}

std::string EventosSse::siguiente(const std::shared_ptr<Oyente>& o, int ms) {
  std::unique_lock l(m_);
  cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return !o->pendientes.empty() || detenido_; });
  if (detenido_ || o->pendientes.empty()) return {};
  std::string b = std::move(o->pendientes.front());
  o->pendientes.pop_front();
  return b;
}

void EventosSse::detener() {
  std::lock_guard l(m_);
  detenido_ = true;
  cv_.notify_all();
}

}  // namespace hk::web
