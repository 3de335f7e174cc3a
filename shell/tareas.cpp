#include "tareas.h"

#include <system_error>

namespace hk {

Tareas::~Tareas() {
  std::list<Hilo> todos;
  {
    std::lock_guard<std::mutex> l(m_);
    todos.swap(hilos_);
  }
  for (auto& h : todos) h.hilo.join();
}

bool Tareas::lanzar(std::function<void()> trabajo) {
  std::lock_guard<std::mutex> l(m_);
  // Threads of finished tasks are joined here, so that they never pile up.
  for (auto it = hilos_.begin(); it != hilos_.end();) {
    if (it->terminado->load()) {
      it->hilo.join();
      it = hilos_.erase(it);
    } else {
      ++it;
    }
  }
  try {
    auto terminado = std::make_shared<std::atomic<bool>>(false);
    hilos_.emplace_back();
    try {
      hilos_.back().terminado = terminado;
      hilos_.back().hilo = std::thread([trabajo = std::move(trabajo), terminado] {
        // The work answers its caller itself; should it throw all the same, the thread still
        // ends cleanly rather than ending the program.
        try {
          trabajo();
        } catch (...) {
        }
        terminado->store(true);
      });
    } catch (...) {
      hilos_.pop_back();
      throw;
    }
  } catch (...) {
    // No memory for the record or no thread: nothing was started.
    return false;
  }
  return true;
}

}  // namespace hk
