#include "leer/cargar_hoja.h"

#include <malloc.h>

#include <algorithm>

#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "leer/apendice_en_hilo.h"
#include "leer/celdas_a_texto.h"
#include "leer/fila_encabezado.h"
#include "leer/formato_libro.h"
#include "leer/presupuesto_carga.h"
#include "leer/tabla_texto.h"

namespace hk {

namespace {

bool sin_valores(const FilaCeldas& fila) {
  return std::all_of(fila.begin(), fila.end(), [](const Celda& c) { return c.tipo == Celda::Tipo::vacia; });
}

// The sheet to read: the named one, or the first of those with most rows.
Resultado<size_t> elegir_hoja(LectorLibro& libro, const std::optional<std::string>& hoja) {
  const auto& nombres = libro.hojas();
  if (nombres.empty()) return fallo("The workbook has no sheets.");
  if (hoja) {
    auto it = std::find(nombres.begin(), nombres.end(), *hoja);
    if (it == nombres.end())
      return fallo("The workbook has no sheet named \u201c" + *hoja + "\u201d.", TipoFallo::no_encontrado);
    return static_cast<size_t>(it - nombres.begin());
  }
  if (nombres.size() == 1) return size_t{0};
  size_t mejor = 0;
  uint64_t mas_filas = 0;
  for (size_t i = 0; i < nombres.size(); ++i) {
    auto r = libro.rango(i);
    uint64_t filas = r ? r->filas : 0;
    if (filas > mas_filas) {
      mas_filas = filas;
      mejor = i;
    }
  }
  return mejor;
}

// Takes the rows of the range one by one: holds the first ones until the header row is known,
// then sends every data row to the appender.
class Carga {
 public:
  // With `en_hilo` the rows are appended on a thread of their own.
  Carga(duckdb_connection con, std::string_view id, uint64_t columnas, uint64_t limite, bool en_hilo)
      : con_(con), id_(id), ancho_(columnas), presupuesto_(limite), en_hilo_(en_hilo) {}
  // A load that did not end throws its rows away with the appender, never copying them into
  // the table it leaves.
  ~Carga() {
    if (terminada_) return;
    hilo_.reset();
    if (apendice_) apendice_->descartar();
  }
  Carga(const Carga&) = delete;
  Carga& operator=(const Carga&) = delete;

  // The allowance, which the reader counts the text it copies ahead against.
  PresupuestoCarga& presupuesto() { return presupuesto_; }

  Resultado<bool> fila(const FilaCeldas& fila) {
    uint64_t costo = 0;
    for (const Celda& c : fila) costo += kCostoCelda + c.texto.size();
    HK_PROBAR(presupuesto_.gastar(costo));
    if (!apendice_) {
      ventana_.push_back(fila);
      if (ventana_.size() >= kVentanaEncabezado) HK_PROBAR(empezar());
      return true;
    }
    HK_PROBAR(agregar(fila));
    return true;
  }

  Resultado<bool> blancas(uint64_t n) {
    while (!apendice_ && n > 0) {
      ventana_.emplace_back();
      --n;
      if (ventana_.size() >= kVentanaEncabezado) HK_PROBAR(empezar());
    }
    return true;  // blank rows hold no data
  }

  // Whether this load created the table.
  bool creada() const { return creada_; }

  Resultado<std::vector<std::string>> terminar() {
    if (!apendice_) HK_PROBAR(empezar());
    HK_PROBAR(hilo_->terminar());
    HK_PROBAR(engine_appender_flush(*apendice_));
    terminada_ = true;
    HK_PROBAR(transaccion_->confirmar());
    return std::move(nombres_);
  }

 private:
  Resultado<void> empezar() {
    const size_t h = fila_de_encabezado(ventana_);
    std::vector<std::optional<std::string>> encabezado;
    if (h < ventana_.size()) encabezado = celdas_a_texto(ventana_[h]);
    encabezado.resize(static_cast<size_t>(ancho_));
    nombres_ = nombres_unicos(encabezado);
    HK_PROBAR(crear_tabla_texto(con_, id_, nombres_));
    creada_ = true;
    // The rows go in as one transaction: the table takes them whole when it is confirmed,
    // instead of copying them again at each push.
    auto t = engine_begin(con_);
    if (!t) return t.fallo();
    transaccion_.emplace(std::move(*t));
    auto a = engine_appender_create(con_, id_);
    if (!a) return a.fallo();
    apendice_.emplace(std::move(*a));
    hilo_.emplace(*apendice_, nombres_.size(), en_hilo_);
    for (size_t i = h + 1; i < ventana_.size(); ++i) HK_PROBAR(agregar(ventana_[i]));
    ventana_.clear();
    ventana_.shrink_to_fit();
    return exito();
  }

  Resultado<void> agregar(const FilaCeldas& fila) {
    if (sin_valores(fila)) return exito();
    return hilo_->agregar(fila);
  }

  duckdb_connection con_;
  std::string_view id_;
  uint64_t ancho_;
  PresupuestoCarga presupuesto_;
  bool en_hilo_;
  std::vector<FilaCeldas> ventana_;
  std::vector<std::string> nombres_;
  // Declared before the appender: rows the appender still holds when it goes are rolled back.
  std::optional<Transaccion> transaccion_;
  std::optional<Apendice> apendice_;
  // Declared after the appender: it is stopped before the appender goes.
  std::optional<ApendiceEnHilo> hilo_;
  bool creada_ = false;
  bool terminada_ = false;
};

// While it lives, the reader counts the text it copies ahead against a load's allowance.
class ContarEn {
 public:
  ContarEn(LectorLibro& libro, PresupuestoCarga& p) : libro_(libro) { libro_.contar_en(&p); }
  ~ContarEn() { libro_.contar_en(nullptr); }
  ContarEn(const ContarEn&) = delete;
  ContarEn& operator=(const ContarEn&) = delete;

 private:
  LectorLibro& libro_;
};

// Drops the table a load that did not hold made on the way, and gives its memory back.
void tirar_tabla(duckdb_connection con, std::string_view id) {
  (void)engine_execute_batch(con, "DROP TABLE IF EXISTS " + comillas(id));
  ::malloc_trim(0);
}

// The sheet read once under the range its reader guesses; nothing when there is no guess or
// the sheet did not hold to it (the table made on the way is dropped).
std::optional<HojaCargada> cargar_en_una_pasada(duckdb_connection con, std::string_view id, LectorLibro& libro,
                                                size_t indice, uint64_t limite) {
  auto prevista = libro.rango_previsto(indice);
  if (!prevista || prevista->filas == 0 || prevista->columnas == 0 || prevista->columnas > kMaxColumnas)
    return std::nullopt;
  bool creada = false;
  {
    Carga carga(con, id, prevista->columnas, limite, true);
    ContarEn contar(libro, carga.presupuesto());
    const bool leida = libro.recorrer_previsto(
        indice, [&](const FilaCeldas& f) { return carga.fila(f); }, [&](uint64_t n) { return carga.blancas(n); });
    if (leida) {
      auto columnas = carga.terminar();
      if (columnas) return HojaCargada{std::move(*columnas), libro.hojas()[indice]};
    }
    creada = carga.creada();
  }
  if (creada) tirar_tabla(con, id);
  return std::nullopt;
}

// An ods workbook opened in the pass that reads the sheet it is likely to load; where the guess
// does not hold, the opened workbook is loaded the usual way.
Resultado<HojaCargada> cargar_ods(duckdb_connection con, std::string_view id, const std::string& ruta,
                                  const std::optional<std::string>& hoja, uint64_t limite) {
  auto prevision = prever_hoja_ods(ruta, hoja);
  if (!prevision || prevision->col1 - prevision->col0 + 1 > kMaxColumnas) {
    auto libro = abrir_ods(ruta);
    if (!libro) return libro.fallo();
    return cargar_hoja_de_libro(con, id, **libro, hoja, limite);
  }
  Resultado<std::unique_ptr<LectorLibro>> libro = fallo("not opened");
  bool creada = false;
  {
    Carga carga(con, id, prevision->col1 - prevision->col0 + 1, limite, true);
    bool leida = false;
    libro = abrir_ods_leyendo(
        ruta, *prevision, [&](const FilaCeldas& f) { return carga.fila(f); },
        [&](uint64_t n) { return carga.blancas(n); }, leida);
    if (libro && leida) {
      auto indice = elegir_hoja(**libro, hoja);
      auto rango = indice && *indice == prevision->hoja ? (*libro)->rango(*indice) : Resultado<RangoHoja>(fallo(""));
      if (rango && rango->filas > 0 && rango->columnas > 0 && rango->columnas <= kMaxColumnas) {
        auto columnas = carga.terminar();
        if (columnas) return HojaCargada{std::move(*columnas), (*libro)->hojas()[*indice]};
      }
    }
    creada = carga.creada();
  }
  if (creada) tirar_tabla(con, id);
  if (!libro) return libro.fallo();
  return cargar_hoja_de_libro(con, id, **libro, hoja, limite);
}

}  // namespace

Resultado<HojaCargada> cargar_hoja_de_libro(duckdb_connection con, std::string_view id, LectorLibro& libro,
                                            const std::optional<std::string>& hoja, uint64_t limite,
                                            CaminoCarga camino) {
  auto indice = elegir_hoja(libro, hoja);
  if (!indice) return indice.fallo();
  if (camino == CaminoCarga::una_pasada) {
    if (auto cargada = cargar_en_una_pasada(con, id, libro, *indice, limite)) return std::move(*cargada);
  }
  const std::string& nombre = libro.hojas()[*indice];
  auto rango = libro.rango(*indice);
  if (!rango) return rango.fallo();
  if (rango->filas == 0 || rango->columnas == 0) return fallo("The sheet \u201c" + nombre + "\u201d is empty.");
  if (rango->columnas > kMaxColumnas) return demasiadas_columnas(rango->columnas);

  Carga carga(con, id, rango->columnas, limite, camino == CaminoCarga::una_pasada);
  ContarEn contar(libro, carga.presupuesto());
  HK_PROBAR(libro.recorrer_filas(
      *indice, [&](const FilaCeldas& f) { return carga.fila(f); }, [&](uint64_t n) { return carga.blancas(n); }));
  auto columnas = carga.terminar();
  if (!columnas) return columnas.fallo();
  return HojaCargada{std::move(*columnas), nombre};
}

Resultado<HojaCargada> cargar_hoja(duckdb_connection con, std::string_view id, const std::string& ruta,
                                   const std::optional<std::string>& hoja) {
  auto formato = formato_por_extension(ruta);
  if (!formato) return fallo("Cannot detect file format");
  if (*formato == FormatoLibro::ods) return cargar_ods(con, id, ruta, hoja, limite_de_carga(ruta));
  auto libro = abrir_libro(ruta, *formato);
  if (!libro) return libro.fallo();
  return cargar_hoja_de_libro(con, id, **libro, hoja, limite_de_carga(ruta));
}

}  // namespace hk
