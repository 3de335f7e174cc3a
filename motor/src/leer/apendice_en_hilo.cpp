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
// Rows after which what was appended is pushed into the table, so that the last push, which
// the reader waits for, stays short.
constexpr size_t kFilasPorVolcado = 1 << 15;
// Workers at most: beyond a few, the appending itself, one batch at a time, is the limit.
constexpr size_t kHilosMaximos = 4;
// Tables wider than this are appended row by row on one worker: a chunk holds 2,048 rows of
// every column, hundreds of MiB a worker for thousands of columns, and a batch of such a table
// holds only a few rows anyway.
constexpr size_t kColumnasPorTrozo = 256;

size_t hilos_para(size_t pedidos) {
  if (pedidos > 0) return pedidos;
  const size_t nucleos = std::thread::hardware_concurrency();
  return std::clamp<size_t>(nucleos / 4, 1, kHilosMaximos);
}

}  // namespace

ApendiceEnHilo::ApendiceEnHilo(Apendice& apendice, size_t columnas, bool con_hilo, size_t hilos)
    : apendice_(apendice),
      columnas_(columnas),
      filas_por_lote_(std::max<size_t>(1, kCeldasPorLote / std::max<size_t>(1, columnas))) {
  if (!con_hilo || columnas == 0) {
    sin_hilo_ = true;
    return;
  }
  por_trozos_ = columnas <= kColumnasPorTrozo;
  const size_t n = por_trozos_ ? hilos_para(hilos) : 1;
  for (size_t i = 0; i < n; ++i) {
    try {
      hilos_.emplace_back([this] { trabajar(); });
    } catch (...) {
      break;  // fewer workers than asked for
    }
  }
  if (hilos_.empty()) sin_hilo_ = true;  // no thread to be had: append in turn
}

ApendiceEnHilo::~ApendiceEnHilo() {
  {
    std::lock_guard<std::mutex> l(m_);
    parar_ = true;
  }
  cv_.notify_all();
  for (auto& h : hilos_) h.join();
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
  llenando_.numero = enviados_++;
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
  std::unique_lock<std::mutex> l(m_);
  fin_ = true;
  cv_.notify_all();
  cv_.wait(l, [&] { return (listos_.empty() && ocupados_ == 0) || fallo_; });
  if (fallo_) return *fallo_;
  return exito();
}

Resultado<void> ApendiceEnHilo::escribir(const Lote& lote, std::vector<TrozoTexto>& trozos, std::string& texto) const {
  const size_t cabida = TrozoTexto::capacidad();
  const size_t necesarios = (lote.filas + cabida - 1) / cabida;
  while (trozos.size() < necesarios) {
    auto t = TrozoTexto::crear(columnas_);
    if (!t) return t.fallo();
    trozos.push_back(std::move(*t));
  }
  for (size_t k = 0; k < necesarios; ++k) {
    TrozoTexto& t = trozos[k];
    t.vaciar();
    const size_t desde = k * cabida;
    const size_t filas = std::min(cabida, lote.filas - desde);
    for (size_t f = 0; f < filas; ++f) {
      const Celda* fila = lote.celdas.data() + (desde + f) * columnas_;
      for (size_t i = 0; i < columnas_; ++i) {
        const Celda& c = fila[i];
        if (c.tipo == Celda::Tipo::texto)
          t.poner(f, i, c.texto);
        else if (escribir_celda(c, texto))
          t.poner(f, i, texto);
        else
          t.poner_nulo(f, i);
      }
    }
    t.fijar_filas(filas);
  }
  return exito();
}

Resultado<void> ApendiceEnHilo::anexar(const Lote& lote, const std::vector<TrozoTexto>& trozos) {
  if (por_trozos_) {
    const size_t cabida = TrozoTexto::capacidad();
    for (size_t k = 0; k * cabida < lote.filas; ++k) HK_PROBAR(engine_appender_append_chunk(apendice_, trozos[k]));
  } else {
    for (size_t f = 0; f < lote.filas; ++f)
      HK_PROBAR(agregar_fila(apendice_, lote.celdas.data() + f * columnas_, columnas_, textos_, vistas_));
  }
  filas_sin_volcar_ += lote.filas;
  if (filas_sin_volcar_ >= kFilasPorVolcado) {
    filas_sin_volcar_ = 0;
    HK_PROBAR(engine_appender_flush(apendice_));
  }
  return exito();
}

void ApendiceEnHilo::trabajar() {
  std::vector<TrozoTexto> trozos;
  std::string texto;
  std::unique_lock<std::mutex> l(m_);
  for (;;) {
    cv_.wait(l, [&] { return parar_ || fallo_ || !listos_.empty() || fin_; });
    if (parar_ || fallo_ || listos_.empty()) return;
    Lote lote = std::move(listos_.front());
    listos_.pop_front();
    ++ocupados_;
    cv_.notify_all();  // room in the queue for the reader
    l.unlock();
    auto r = por_trozos_ ? capturar([&] { return escribir(lote, trozos, texto); }) : Resultado<void>(exito());
    l.lock();
    if (r) {
      cv_.wait(l, [&] { return turno_ == lote.numero || parar_ || fallo_; });
      if (!parar_ && !fallo_) {
        // This batch's turn: no other worker touches the appender until the turn moves on.
        l.unlock();
        r = capturar([&] { return anexar(lote, trozos); });
        l.lock();
        ++turno_;
      }
    }
    --ocupados_;
    if (!r && !fallo_) fallo_ = r.fallo();
    if (r && lote.bytes < kBytesPorLote) libres_.push_back(std::move(lote));
    cv_.notify_all();
    if (!r) return;
  }
}

}  // namespace hk
