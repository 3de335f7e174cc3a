// This file replaces the global operator new and delete with malloc and free, which the
// compiler cannot pair up where it inlines them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <thread>

#include "base/capturar.h"

// While set on a thread, every allocation of that thread fails: memory has run out for good.
namespace {
thread_local bool g_sin_memoria = false;
}

void* operator new(std::size_t n) {
  if (g_sin_memoria) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace hk {
namespace {

TEST(Capturar, LoQueLanzaUnHiloVuelveComoFallo) {
  struct Caso {
    void (*lanzar)();
    TipoFallo tipo;
    const char* texto;
  };
  const Caso casos[] = {
      {[] { throw std::bad_alloc(); }, TipoFallo::sin_memoria, kMensajeSinMemoria},
      {[] { throw std::runtime_error("x"); }, TipoFallo::interno, "An internal error stopped this task."},
      {[] { throw 7; }, TipoFallo::interno, "An internal error stopped this task."},
  };
  for (const Caso& c : casos) {
    Resultado<int> r = 0;
    std::thread([&] {
      r = capturar([&]() -> Resultado<int> {
        c.lanzar();
        return 1;
      });
    }).join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.tipo(), c.tipo);
    EXPECT_EQ(r.error(), c.texto);
  }
  auto bien = capturar([] { return Resultado<int>(5); });
  ASSERT_TRUE(bien.ok());
  EXPECT_EQ(*bien, 5);
}

// With no memory left at all, the failure is still made and handed back, copied on the way, and
// the process goes on (a failure that asked for memory here would end it).
TEST(Capturar, SinNadaDeMemoriaElFalloSeHaceIgual) {
  EXPECT_EXIT(
      {
        bool bien = true;
        for (auto lanzar : {+[] { throw std::bad_alloc(); }, +[] { throw std::runtime_error("x"); }}) {
          g_sin_memoria = true;
          Resultado<int> r = capturar([&]() -> Resultado<int> {
            lanzar();
            return 1;
          });
          Resultado<int> copia = r.fallo();
          g_sin_memoria = false;
          bien = bien && !copia.ok() && copia.tipo() == TipoFallo::sin_memoria && copia.error() == kMensajeSinMemoria;
        }
        std::exit(bien ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hk
