/*
 * Runs queued jobs in order on one thread, outside the lock, so a job may itself call `encargar`.
 */
#include "web/hilo_comandos.h"

namespace hk::web {

HiloComandos::HiloComandos() : hilo_([this] { trabajar(); }) {}

HiloComandos::~HiloComandos() {
  {
    std::lock_guard l(m_);
    fin_ = true;
  }
  cv_.notify_one();
  hilo_.join();
}

void HiloComandos::encargar(std::function<void()> trabajo) {
  {
    std::lock_guard l(m_);
    cola_.push_back(std::move(trabajo));
  }
  cv_.notify_one();
}

void HiloComandos::trabajar() {
  for (;;) {
    std::function<void()> trabajo;
    {
      std::unique_lock l(m_);
      cv_.wait(l, [&] { return fin_ || !cola_.empty(); });
      // Tests the queue, not `fin_`: jobs left at destruction still run before the thread ends.
      if (cola_.empty()) return;
      trabajo = std::move(cola_.front());
      cola_.pop_front();
    }
    trabajo();
  }
}

}  // namespace hk::web
