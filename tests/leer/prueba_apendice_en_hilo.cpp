// Rows appended on a thread of their own land as they land when appended in turn: in order,
// across many batches, with long texts, wide rows (a few to a batch) and rows short of cells; a
// failure of the appending comes back as a failure, and stopping half-way never hangs.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "apoyo_libros.h"
#include "apoyo_sesion.h"
#include "leer/apendice_en_hilo.h"
#include "leer/tabla_texto.h"

namespace hk {
namespace {

using namespace prueba;

// Worker counts to compare with appending in turn (0: as many as suit the machine). Under the
// sanitizers, where these tables of long texts cost far more, one count of several workers.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kHilosAProbar[] = {3};
#else
constexpr size_t kHilosAProbar[] = {0, 1, 2, 8};
#endif

// Random rows of every kind of cell, some short of cells, some with long texts.
std::vector<FilaCeldas> filas_al_azar(uint32_t semilla, size_t columnas, size_t n) {
  std::mt19937 g(semilla);
  std::vector<FilaCeldas> filas;
  for (size_t f = 0; f < n; ++f) {
    FilaCeldas fila(g() % 7 == 0 ? g() % (columnas + 1) : columnas);
    for (Celda& c : fila) {
      switch (g() % 8) {
        case 0: break;
        case 1:
          c.tipo = Celda::Tipo::numero;
          c.numero = static_cast<double>(g()) / 7.0;
          break;
        case 2:
          c.tipo = Celda::Tipo::entero;
          c.entero = static_cast<int64_t>(g()) - (1ll << 31);
          break;
        case 3:
          c.tipo = Celda::Tipo::booleano;
          c.booleano = g() % 2;
          break;
        case 4:
          c.tipo = Celda::Tipo::fecha_hora;
          c.numero = 40000 + static_cast<double>(g() % 100000) / 97.0;
          c.duracion = g() % 2;
          break;
        case 5:
          c.tipo = Celda::Tipo::error;
          c.error = ErrorCelda::ref;
          break;
        case 6:
          c.tipo = Celda::Tipo::texto_fecha_iso;
          c.texto = "2024-01-0" + std::to_string(g() % 9);
          break;
        default:
          c.tipo = Celda::Tipo::texto;
          c.texto = g() % 50 == 0 ? std::string(300000 + g() % 1000, 'x') : "t\xC3\xA9xto " + std::to_string(g());
      }
      // Text left behind in a cell of another kind is not its value.
      if (c.tipo != Celda::Tipo::texto && c.tipo != Celda::Tipo::texto_fecha_iso && g() % 3 == 0) c.texto = "stale";
    }
    filas.push_back(std::move(fila));
  }
  return filas;
}

FilasTexto cargar(Sesion& s, const std::string& id, const std::vector<FilaCeldas>& filas, size_t columnas,
                  bool con_hilo, size_t hilos = 0) {
  std::vector<std::string> nombres;
  for (size_t i = 0; i < columnas; ++i) nombres.push_back("c" + std::to_string(i));
  EXPECT_TRUE(crear_tabla_texto(s.conexion(), id, nombres).ok());
  auto a = engine_appender_create(s.conexion(), id);
  EXPECT_TRUE(a.ok());
  {
    ApendiceEnHilo hilo(*a, columnas, con_hilo, hilos);
    for (const auto& f : filas) EXPECT_TRUE(hilo.agregar(f).ok());
    EXPECT_TRUE(hilo.terminar().ok());
  }
  EXPECT_TRUE(engine_appender_flush(*a).ok());
  return leer_tabla(s, id);
}

TEST(ApendiceEnHilo, DaLoMismoQueEnTurno) {
  for (auto [semilla, columnas, n] : {std::tuple<uint32_t, size_t, size_t>{1, 3, 20000},
                                      {2, 10, 7000},
                                      {3, 1, 1},
                                      {4, 3000, 40},
                                      {5, 7, 0},
                                      {6, 2, 70000},
                                      {7, 256, 300},
                                      {8, 257, 300}}) {
    SCOPED_TRACE("seed " + std::to_string(semilla));
    Sesion s = nueva_sesion();
    auto filas = filas_al_azar(semilla, columnas, n);
    FilasTexto en_turno = cargar(s, "t1", filas, columnas, false);
    // Batches are written on several workers and must still land in order.
    for (size_t hilos : kHilosAProbar) {
      SCOPED_TRACE("workers " + std::to_string(hilos));
      const std::string id = "t2_" + std::to_string(hilos);
      FilasTexto en_hilo = cargar(s, id, filas, columnas, true, hilos);
      ASSERT_EQ(en_hilo.size(), n);
      EXPECT_TRUE(en_hilo == en_turno);
    }
  }
}

// A table "t1" of two text columns and its appender.
Apendice tabla_de_dos_columnas(Sesion& s) {
  ejecutar(s, "CREATE TABLE t1 (a VARCHAR, b VARCHAR)");
  auto a = engine_appender_create(s.conexion(), "t1");
  EXPECT_TRUE(a.ok()) << a.error();
  return std::move(*a);
}

// Rows `fila(i)` for i below `n` through `hilo` until one fails; whether a failure came back.
template <class F>
bool alguna_falla(ApendiceEnHilo& hilo, int n, F fila) {
  for (int i = 0; i < n; ++i)
    if (!hilo.agregar(fila(i)).ok()) return true;
  return !hilo.terminar().ok();
}

TEST(ApendiceEnHilo, UnFalloEnUnLoteDelMedioVuelveSinColgarse) {
  // A text the database refuses (bytes that are not UTF-8) in one batch among many: with any
  // number of workers, some waiting for their turn behind it, the failure comes back and every
  // worker stops.
  for (size_t hilos : {size_t{1}, size_t{3}, size_t{8}}) {
    SCOPED_TRACE("workers " + std::to_string(hilos));
    Sesion s = nueva_sesion();
    Apendice a = tabla_de_dos_columnas(s);
    FilaCeldas fila(2);
    fila[0].tipo = Celda::Tipo::texto;
    fila[1].tipo = Celda::Tipo::numero;
    fila[1].numero = 2.5;
    ApendiceEnHilo hilo(a, 2, true, hilos);
    EXPECT_TRUE(alguna_falla(hilo, 200000, [&](int i) -> const FilaCeldas& {
      fila[0].texto = i == 70000 ? std::string("a\xFF") : "fila " + std::to_string(i);
      return fila;
    }));
  }
}

TEST(ApendiceEnHilo, UnFalloVuelveComoFallo) {
  // Rows of three texts into a table of two columns: the appender refuses the first one.
  Sesion s = nueva_sesion();
  Apendice a = tabla_de_dos_columnas(s);
  FilaCeldas fila(3);
  fila[0].tipo = Celda::Tipo::texto;
  fila[0].texto = "x";
  ApendiceEnHilo hilo(a, 3);
  EXPECT_TRUE(alguna_falla(hilo, 100000, [&](int) -> const FilaCeldas& { return fila; }));
}

TEST(ApendiceEnHilo, ParaSinTerminar) {
  Sesion s = nueva_sesion();
  ejecutar(s, "CREATE TABLE t1 (a VARCHAR)");
  auto a = engine_appender_create(s.conexion(), "t1");
  ASSERT_TRUE(a.ok());
  auto filas = filas_al_azar(9, 1, 50000);
  {
    ApendiceEnHilo hilo(*a, 1);
    for (const auto& f : filas) ASSERT_TRUE(hilo.agregar(f).ok());
  }  // gone without terminar(): the thread stops and is joined
}

}  // namespace
}  // namespace hk
