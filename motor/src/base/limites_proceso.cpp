#include "base/limites_proceso.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

namespace hk {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// What an address-space limit must keep for the program itself (its code, the libraries,
// the threads outside the database) before the database's share is worked out.
constexpr uint64_t kEspacioPropio = 512 * kMiB;
// What each database thread reserves of the address space: its stack and its caches.
constexpr uint64_t kEspacioPorHilo = 16 * kMiB;
// What one malloc arena may reserve.
constexpr uint64_t kEspacioPorArena = 64 * kMiB;
constexpr uint64_t kMemoriaPorHilo = 128 * kMiB;
constexpr uint64_t kMemoriaMinima = 64 * kMiB;

// The memory.max of this process's cgroup v2; nothing when there is none or it is "max".
std::optional<uint64_t> memoria_cgroup() {
  std::ifstream grupos("/proc/self/cgroup");
  std::string linea, ruta;
  while (std::getline(grupos, linea)) {
    // The unified hierarchy is the line "0::PATH".
    if (linea.rfind("0::", 0) == 0) ruta = linea.substr(3);
  }
  if (ruta.empty()) return std::nullopt;
  std::ifstream f("/sys/fs/cgroup" + ruta + "/memory.max");
  std::string valor;
  if (!(f >> valor)) return std::nullopt;
  uint64_t n = 0;
  auto r = std::from_chars(valor.data(), valor.data() + valor.size(), n);
  if (r.ec != std::errc() || r.ptr != valor.data() + valor.size()) return std::nullopt;
  return n;
}

}  // namespace

LimitesProceso leer_limites_proceso() {
  LimitesProceso l;
  const long paginas = ::sysconf(_SC_PHYS_PAGES);
  const long pagina = ::sysconf(_SC_PAGESIZE);
  if (paginas > 0 && pagina > 0) l.memoria_fisica = static_cast<uint64_t>(paginas) * static_cast<uint64_t>(pagina);
  l.cgroup = memoria_cgroup();
  rlimit r{};
  if (::getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) l.espacio = static_cast<uint64_t>(r.rlim_cur);
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0) {
    l.cpus = static_cast<unsigned>(CPU_COUNT(&cpus));
  } else {
    l.cpus = std::max(1u, std::thread::hardware_concurrency());
  }
  return l;
}

AjustesMotor ajustes_para(const LimitesProceso& l) {
  AjustesMotor a;
  uint64_t residente = l.memoria_fisica > 0 ? l.memoria_fisica : std::numeric_limits<uint64_t>::max();
  if (l.cgroup) residente = std::min(residente, *l.cgroup);
  uint64_t memoria = residente / 5 * 4;
  unsigned hilos = std::max(1u, l.cpus);
  if (l.espacio) {
    a.arenas = static_cast<unsigned>(std::clamp<uint64_t>(*l.espacio / (1024 * kMiB), 2, 8));
    const uint64_t propio = kEspacioPropio + a.arenas * kEspacioPorArena;
    const uint64_t resto = *l.espacio > propio ? *l.espacio - propio : 0;
    // The threads' own reservations come out of the rest before the database's share.
    hilos = static_cast<unsigned>(std::clamp<uint64_t>(resto / 2 / kMemoriaPorHilo, 1, hilos));
    const uint64_t libre = resto > hilos * kEspacioPorHilo ? resto - hilos * kEspacioPorHilo : 0;
    memoria = std::min(memoria, libre / 2);
  }
  a.memoria = std::max(memoria, kMemoriaMinima);
  a.hilos = static_cast<unsigned>(std::clamp<uint64_t>(a.memoria / kMemoriaPorHilo, 1, hilos));
  return a;
}

}  // namespace hk
