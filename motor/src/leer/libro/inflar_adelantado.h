// Inflating a zip entry on a thread of its own, a few chunks ahead of its reader, so that
// inflating and reading overlap. A failure on the thread, an exception too, reaches the reader
// as a failure; where no thread can be had, the entry is inflated in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/resultado.h"
#include "leer/libro/zip_xml.h"

namespace hk {

class InflarAdelantado {
 public:
  // Bytes inflated at a time.
  static constexpr size_t kTrozo = 1 << 20;

  explicit InflarAdelantado(FlujoEntrada& flujo);
  ~InflarAdelantado();
  InflarAdelantado(const InflarAdelantado&) = delete;
  InflarAdelantado& operator=(const InflarAdelantado&) = delete;

  // Up to `n` inflated bytes into `destino`; 0 at the end of the entry.
  Resultado<size_t> leer(char* destino, size_t n);

 private:
  static constexpr size_t kEnCola = 4;

  void inflar();
  Resultado<void> inflar_todo();

  FlujoEntrada& flujo_;
  std::thread hilo_;
  bool sin_hilo_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::vector<char>> listos_;
  std::vector<std::vector<char>> libres_;
  bool parar_ = false, acabado_ = false;
  std::optional<Fallo> fallo_;
  // The chunk being read, owned by the reader's thread.
  std::vector<char> actual_;
  size_t pos_ = 0;
};

}  // namespace hk
