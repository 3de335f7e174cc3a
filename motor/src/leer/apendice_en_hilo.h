// Appending the rows of a sheet on a thread of its own, a few batches behind the reader, so that
// writing cells as text and appending them overlap the reading of the sheet. Rows keep their
// order. A failure of the appending, an exception too, reaches the reader as a failure on its
// next row; where no thread can be had, each row is appended in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/motor_sql.h"
#include "base/resultado.h"
#include "leer/libro.h"

namespace hk {

class ApendiceEnHilo {
 public:
  // Rows go to `apendice`, which is not to be touched until terminar() has answered or this
  // object is gone. Each row gives one text (or NULL) for each of `columnas` columns. Without
  // `con_hilo` every row is appended in turn on the caller's thread.
  ApendiceEnHilo(Apendice& apendice, size_t columnas, bool con_hilo = true);
  ~ApendiceEnHilo();
  ApendiceEnHilo(const ApendiceEnHilo&) = delete;
  ApendiceEnHilo& operator=(const ApendiceEnHilo&) = delete;

  // Copies the row to be appended: its first `columnas` cells, the missing ones as NULL.
  Resultado<void> agregar(const FilaCeldas& fila);
  // Waits until every row has been appended; the first failure of the appending, if any.
  Resultado<void> terminar();

  // A row of cells appended the way this object appends it, on the caller's thread: a text for
  // each cell that has one (`textos` and `vistas` are scratch space kept between rows).
  static Resultado<void> agregar_fila(Apendice& apendice, const Celda* celdas, size_t n,
                                      std::vector<std::string>& textos,
                                      std::vector<std::optional<std::string_view>>& vistas);

 private:
  struct Lote {
    std::vector<Celda> celdas;  // filas x columnas
    size_t filas = 0;
    size_t bytes = 0;  // text held, to close a batch of long texts early
  };

  void trabajar();
  Resultado<void> agregar_lote(const Lote& lote);
  Resultado<void> enviar();

  Apendice& apendice_;
  size_t columnas_;
  size_t filas_por_lote_;
  std::vector<std::string> textos_;
  std::vector<std::optional<std::string_view>> vistas_;
  size_t filas_sin_volcar_ = 0;  // appended on the thread since its last push into the table

  std::thread hilo_;
  bool sin_hilo_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Lote> listos_;
  std::vector<Lote> libres_;
  bool fin_ = false, parar_ = false, ocupado_ = false;
  std::optional<Fallo> fallo_;
  Lote llenando_;  // owned by the reader's thread
};

}  // namespace hk
