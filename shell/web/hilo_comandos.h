// The thread that runs the test host's commands: one at a time and all on this one thread, as
// the window runs them on its own, however many requests arrive at once. The engine then sees
// one calling thread, whatever thread each request came in on.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace hk::web {

class HiloComandos {
 public:
  HiloComandos();
  // Runs what is still queued, then ends the thread.
  ~HiloComandos();
  HiloComandos(const HiloComandos&) = delete;
  HiloComandos& operator=(const HiloComandos&) = delete;

  // Queues `trabajo`, which must not throw; it runs after everything queued before it.
  void encargar(std::function<void()> trabajo);

 private:
  void trabajar();

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> cola_;
  bool fin_ = false;
  std::thread hilo_;  // last: started once the rest is in place
};

}  // namespace hk::web
