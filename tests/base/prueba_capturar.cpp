#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

#include "base/capturar.h"

namespace hk {
namespace {

TEST(Capturar, LoQueLanzaUnHiloVuelveComoFallo) {
  struct Caso {
    void (*lanzar)();
    const char* texto;
  };
  const Caso casos[] = {
      {[] { throw std::bad_alloc(); }, "Not enough memory to finish this task."},
      {[] { throw std::runtime_error("x"); }, "An internal error stopped this task."},
      {[] { throw 7; }, "An internal error stopped this task."},
  };
  for (const Caso& c : casos) {
    Resultado<int> r = 0;
    std::thread([&] { r = capturar([&]() -> Resultado<int> { c.lanzar(); return 1; }); }).join();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.tipo(), TipoFallo::interno);
    EXPECT_EQ(r.error(), c.texto);
  }
  auto bien = capturar([] { return Resultado<int>(5); });
  ASSERT_TRUE(bien.ok());
  EXPECT_EQ(*bien, 5);
}

}  // namespace
}  // namespace hk
