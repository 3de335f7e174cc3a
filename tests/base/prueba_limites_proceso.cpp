#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "apoyo_sesion.h"
#include "base/limites_proceso.h"

namespace hk {
namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(LimitesProceso, AjustesSegunLoQueElProcesoPuedeUsar) {
  struct Caso {
    const char* nombre;
    LimitesProceso limites;
    uint64_t memoria;
    unsigned hilos, arenas;
  };
  const Caso casos[] = {
      {"the machine alone", {24 * kGiB, std::nullopt, std::nullopt, 32}, 24 * kGiB / 5 * 4, 32, 0},
      {"a cgroup", {24 * kGiB, 2 * kGiB, std::nullopt, 32}, 2 * kGiB / 5 * 4, 12, 0},
      {"a cgroup above the machine", {8 * kGiB, 64 * kGiB, std::nullopt, 4}, 8 * kGiB / 5 * 4, 4, 0},
      // 4 GiB of address space: 4 arenas, 768 MiB kept, 13 threads' reservations, half the rest.
      {"an address-space limit", {24 * kGiB, std::nullopt, 4 * kGiB, 32}, (3328 - 13 * 16) * kMiB / 2, 12, 4},
      {"an affinity", {24 * kGiB, std::nullopt, std::nullopt, 2}, 24 * kGiB / 5 * 4, 2, 0},
      {"a tiny address space", {24 * kGiB, std::nullopt, 600 * kMiB, 8}, 64 * kMiB, 1, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const AjustesMotor a = ajustes_para(c.limites);
    EXPECT_EQ(a.memoria, c.memoria);
    EXPECT_EQ(a.hilos, c.hilos);
    EXPECT_EQ(a.arenas, c.arenas);
  }
}

// In a child process: held to 2 CPUs (and, outside the sanitizers, whose shadow memory takes
// more address space than any limit allows, to 3 GiB of address space), the engine it opens
// takes those limits, not the machine's. Ends the process: 0 when it does.
[[noreturn]] void abrir_con_limites() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(0, &cpus);
  CPU_SET(1, &cpus);
  if (::sched_setaffinity(0, sizeof cpus, &cpus) != 0) std::_Exit(2);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  rlimit r{3 * kGiB, 3 * kGiB};
  if (::setrlimit(RLIMIT_AS, &r) != 0) std::_Exit(3);
#endif
  const LimitesProceso l = leer_limites_proceso();
  const AjustesMotor a = ajustes_para(l);
  Sesion s = prueba::nueva_sesion();
  auto hilos = engine_query_row_i64(s.conexion(), "SELECT current_setting('threads')::BIGINT");
  // The limit as the database writes it ("1.4 GiB"), back in bytes.
  auto memoria = engine_query_row_i64(
      s.conexion(),
      "SELECT (split_part(v, ' ', 1)::DOUBLE * CASE split_part(v, ' ', 2) WHEN 'GiB' THEN 1073741824 "
      "WHEN 'MiB' THEN 1048576 WHEN 'KiB' THEN 1024 ELSE 1 END)::BIGINT "
      "FROM (SELECT current_setting('memory_limit') AS v)");
  const double cerca = static_cast<double>(a.memoria) / 20 + 64.0 * 1048576;
  bool bien = l.cpus == 2 && a.hilos <= 2 && hilos.ok() && *hilos == a.hilos && memoria.ok() &&
              std::abs(static_cast<double>(*memoria) - static_cast<double>(a.memoria)) < cerca;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  bien = bien && l.espacio == 3 * kGiB && a.memoria < 3 * kGiB / 2 && a.arenas == 3;
#endif
  std::_Exit(bien ? 0 : 1);
}

TEST(LimitesProceso, ElMotorTomaLosLimitesDelProceso) {
  EXPECT_EXIT(abrir_con_limites(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace hk
