// The asynchronous runtime: work that runs off the caller's thread, each task on a thread of
// its own, every one waited for before the runtime goes away.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace hk {

class Tareas {
 public:
  Tareas() = default;
  Tareas(const Tareas&) = delete;
  Tareas& operator=(const Tareas&) = delete;
  // Waits for every task still running.
  ~Tareas();

  // Starts `trabajo`, which must not throw, on a thread of its own. False when no thread could
  // be started; `trabajo` has then not run and never will.
  bool lanzar(std::function<void()> trabajo);

 private:
  struct Hilo {
    std::thread hilo;
    std::shared_ptr<std::atomic<bool>> terminado;
  };
  std::mutex m_;
  std::list<Hilo> hilos_;
};

}  // namespace hk
