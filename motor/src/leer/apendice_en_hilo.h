// Appending the rows of a sheet on threads of their own, a few batches behind the reader: each
// batch of rows is written as text into chunks on whichever worker takes it, and the workers
// append their chunks strictly in the order of the batches, so rows keep their order while the
// writing of cells as text is spread out (a table of hundreds of columns is appended row by row
// on one worker). A failure of the appending, an exception too, reaches the reader as a failure
// on its next row; where no thread can be had, each row is appended in turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
  // `con_hilo` every row is appended in turn on the caller's thread; `hilos` caps the workers
  // (0: as many as suit the machine).
  ApendiceEnHilo(Apendice& apendice, size_t columnas, bool con_hilo = true, size_t hilos = 0);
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
    size_t bytes = 0;     // text held, to close a batch of long texts early
    uint64_t numero = 0;  // its place in the order of appending
  };

  void trabajar();
  // A batch written as text into `trozos` (grown as needed), off the appender.
  Resultado<void> escribir(const Lote& lote, std::vector<TrozoTexto>& trozos, std::string& texto) const;
  // A batch appended, by its chunks or row by row; only on the batch's turn.
  Resultado<void> anexar(const Lote& lote, const std::vector<TrozoTexto>& trozos);
  Resultado<void> enviar();

  Apendice& apendice_;
  size_t columnas_;
  size_t filas_por_lote_;
  // Held by whoever has the turn (the reader's thread when there is no worker).
  std::vector<std::string> textos_;
  std::vector<std::optional<std::string_view>> vistas_;
  size_t filas_sin_volcar_ = 0;  // appended since the last push into the table
  bool por_trozos_ = true;       // batches written into chunks (else row by row, on one worker)

  std::vector<std::thread> hilos_;
  bool sin_hilo_ = false;
  std::mutex m_;
  std::condition_variable cv_;
  // Guarded by m_.
  std::deque<Lote> listos_;
  std::vector<Lote> libres_;
  uint64_t turno_ = 0;   // the number of the batch to append next
  size_t ocupados_ = 0;  // batches taken by workers and not yet done with
  bool fin_ = false, parar_ = false;
  std::optional<Fallo> fallo_;
  // Owned by the reader's thread.
  Lote llenando_;
  uint64_t enviados_ = 0;
};

}  // namespace hk
