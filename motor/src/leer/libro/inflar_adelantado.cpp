/*
 * Runs a producer thread that fills chunks of up to kTrozo bytes and a reader that copies them
 * out. `m_` guards the ready queue, the spare buffers and the end flags, and one condition
 * variable wakes both sides. The thread uses `flujo_` until the destructor joins it, so the stream
 * must outlive this object.
 */
#include "leer/libro/inflar_adelantado.h"

#include <algorithm>
#include <cstring>

#include "base/capturar.h"

namespace hk {

InflarAdelantado::InflarAdelantado(FlujoEntrada& flujo) : flujo_(flujo) {
  try {
    hilo_ = std::thread([this] { inflar(); });
  } catch (...) {
    sin_hilo_ = true;  // no thread to be had: inflate in turn
  }
}

InflarAdelantado::~InflarAdelantado() {
  if (sin_hilo_) return;
  {
    std::lock_guard<std::mutex> l(m_);
    parar_ = true;
  }
  cv_.notify_all();
  hilo_.join();
}

Resultado<size_t> InflarAdelantado::leer(char* destino, size_t n) {
  if (sin_hilo_) return flujo_.leer(destino, n);
  if (pos_ == actual_.size()) {
    std::unique_lock<std::mutex> l(m_);
    // A used buffer goes back to the producer, which saves allocating a new chunk each time.
    if (!actual_.empty()) libres_.push_back(std::move(actual_));
    actual_.clear();
    pos_ = 0;
    cv_.notify_all();
    cv_.wait(l, [&] { return !listos_.empty() || acabado_; });
    // Chunks queued before a failure are still delivered; the failure is returned once the queue
    // is empty.
    if (listos_.empty()) {
      if (fallo_) return *fallo_;
      return size_t{0};
    }
    actual_ = std::move(listos_.front());
    listos_.pop_front();
  }
  const size_t k = std::min(n, actual_.size() - pos_);
  std::memcpy(destino, actual_.data() + pos_, k);
  pos_ += k;
  return k;
}

void InflarAdelantado::inflar() {
  auto r = capturar([this] { return inflar_todo(); });
  if (r) return;
  std::lock_guard<std::mutex> l(m_);
  fallo_ = r.fallo();
  acabado_ = true;
  cv_.notify_all();
}

Resultado<void> InflarAdelantado::inflar_todo() {
  for (;;) {
    std::vector<char> b;
    {
      std::unique_lock<std::mutex> l(m_);
      cv_.wait(l, [&] { return parar_ || listos_.size() < kEnCola; });
      if (parar_) return exito();
      if (!libres_.empty()) {
        b = std::move(libres_.back());
        libres_.pop_back();
      }
    }
    // Inflating happens outside the lock, so the reader can take ready chunks meanwhile.
    b.resize(kTrozo);
    auto n = flujo_.leer(b.data(), b.size());
    if (!n) return n.fallo();
    std::lock_guard<std::mutex> l(m_);
    if (*n == 0) {
      acabado_ = true;
      cv_.notify_all();
      return exito();
    }
    b.resize(*n);
    listos_.push_back(std::move(b));
    cv_.notify_all();
  }
}

}  // namespace hk
