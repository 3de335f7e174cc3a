#include "leer/apendice_en_hilo.h"

#include <algorithm>

#include "base/capturar.h"
#include "leer/celdas_a_texto.h"

namespace hk {

namespace {

// Cells in one batch, batches waiting at once, and the text a batch may hold before it is sent
// (a batch that held more is not kept for reuse, so that long texts give their memory back).
constexpr size_t kCeldasPorLote = 1 << 15;
constexpr size_t kLotesEnCola = 4;
constexpr size_t kBytesPorLote = 4 << 20;
// Rows after which the thread pushes what it appended into the table, so that the last push,
// which the reader waits for, stays short.
constexpr size_t kFilasPorVolcado = 1 << 15;

}  // namespace

ApendiceEnHilo::ApendiceEnHilo(Apendice& apendice, size_t columnas, bool con_hilo)
    : apendice_(apendice),
      columnas_(columnas),
      filas_por_lote_(std::max<size_t>(1, kCeldasPorLote / std::max<size_t>(1, columnas))) {
  if (!con_hilo) {
    sin_hilo_ = true;
    return;
  }
  try {
    hilo_ = std::thread([this] { trabajar(); });
  } catch (...) {
    sin_hilo_ = true;  // no thread to be had: append in turn
  }
}

ApendiceEnHilo::~ApendiceEnHilo() {
  if (!hilo_.joinable()) return;
  {
    std::lock_guard<std::mutex> l(m_);
    parar_ = true;
  }
  cv_.notify_all();
  hilo_.join();
}

Resultado<void> ApendiceEnHilo::agregar_fila(Apendice& apendice, const Celda* celdas, size_t n,
                                             std::vector<std::string>& textos,
                                             std::vector<std::optional<std::string_view>>& vistas) {
  textos.resize(n);
  vistas.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Celda& c = celdas[i];
    if (c.tipo == Celda::Tipo::texto) {
      vistas[i] = std::string_view(c.texto);
    } else if (escribir_celda(c, textos[i])) {
      vistas[i] = std::string_view(textos[i]);
    } else {
      vistas[i].reset();
    }
  }
  return engine_appender_append_views(apendice, vistas);
}

Resultado<void> ApendiceEnHilo::agregar(const FilaCeldas& fila) {
  if (sin_hilo_) {
    llenando_.celdas.resize(columnas_);
    for (size_t i = 0; i < columnas_; ++i) {
      if (i < fila.size())
        llenando_.celdas[i] = fila[i];
      else
        llenando_.celdas[i].tipo = Celda::Tipo::vacia;
    }
    return agregar_fila(apendice_, llenando_.celdas.data(), columnas_, textos_, vistas_);
  }
  const size_t base = llenando_.filas * columnas_;
  if (llenando_.celdas.size() < base + columnas_) llenando_.celdas.resize(base + columnas_);
  for (size_t i = 0; i < columnas_; ++i) {
    Celda& c = llenando_.celdas[base + i];
    if (i >= fila.size()) {
      c.tipo = Celda::Tipo::vacia;
      continue;
    }
    copiar_celda(fila[i], c);
    if (escrita_de_su_texto(fila[i])) llenando_.bytes += fila[i].texto.size();
  }
  ++llenando_.filas;
  if (llenando_.filas < filas_por_lote_ && llenando_.bytes < kBytesPorLote) return exito();
  return enviar();
}

Resultado<void> ApendiceEnHilo::enviar() {
  std::unique_lock<std::mutex> l(m_);
  cv_.wait(l, [&] { return listos_.size() < kLotesEnCola || fallo_; });
  if (fallo_) return *fallo_;
  listos_.push_back(std::move(llenando_));
  llenando_ = Lote{};
  if (!libres_.empty()) {
    llenando_ = std::move(libres_.back());
    libres_.pop_back();
  }
  llenando_.filas = 0;
  llenando_.bytes = 0;
  cv_.notify_all();
  return exito();
}

Resultado<void> ApendiceEnHilo::terminar() {
  if (sin_hilo_) return exito();
  if (llenando_.filas > 0) HK_PROBAR(enviar());
  {
    std::unique_lock<std::mutex> l(m_);
    fin_ = true;
    cv_.notify_all();
    cv_.wait(l, [&] { return (listos_.empty() && !ocupado_) || fallo_; });
    if (fallo_) return *fallo_;
  }
  return exito();
}

Resultado<void> ApendiceEnHilo::agregar_lote(const Lote& lote) {
  for (size_t f = 0; f < lote.filas; ++f)
    HK_PROBAR(agregar_fila(apendice_, lote.celdas.data() + f * columnas_, columnas_, textos_, vistas_));
  filas_sin_volcar_ += lote.filas;
  if (filas_sin_volcar_ >= kFilasPorVolcado) {
    filas_sin_volcar_ = 0;
    HK_PROBAR(engine_appender_flush(apendice_));
  }
  return exito();
}

void ApendiceEnHilo::trabajar() {
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    cv_.wait(l, [&] { return parar_ || !listos_.empty() || fin_; });
    if (parar_ || listos_.empty()) return;
    Lote lote = std::move(listos_.front());
    listos_.pop_front();
    ocupado_ = true;
    l.unlock();
    auto r = capturar([&] { return agregar_lote(lote); });
    l.lock();
    ocupado_ = false;
    if (!r) {
      fallo_ = r.fallo();
      cv_.notify_all();
      return;
    }
    if (lote.bytes < kBytesPorLote) libres_.push_back(std::move(lote));
    cv_.notify_all();
  }
}

}  // namespace hk
