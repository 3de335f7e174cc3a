// Cutting a save short: a child process runs the work and is killed (SIGKILL) at the k-th
// step of the file layer (opening, every write, the sync, the link, the rename, the folder's
// sync), so that every moment between two steps can be reached without a timer.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "apoyo_hijo.h"
#include "base/archivos.h"

namespace hk::prueba {

inline constexpr long kPasosAnotados = 4096;
inline std::atomic<long> pasos_dados{0};
inline long paso_de_corte = 0;
inline InyectorFallos inyector_del_hijo = nullptr;
inline PasoArchivo pasos_anotados[kPasosAnotados];

inline int cortar_en_paso(PasoArchivo p) {
  long n = pasos_dados.fetch_add(1);
  if (n < kPasosAnotados) pasos_anotados[n] = p;
  if (n + 1 == paso_de_corte) ::kill(::getpid(), SIGKILL);
  return inyector_del_hijo ? inyector_del_hijo(p) : 0;
}

// How a cut child ended: killed at step k, or run to its end with `bien` telling whether the
// work answered success, and its steps in order (the first kPasosAnotados of them).
struct Corte {
  bool cortado = false;
  bool bien = false;
  std::vector<PasoArchivo> pasos;
};

// Runs `trabajo` in a child process killed at step `k` (0: never). `preparar` runs first in
// the child, before any step is counted (to drop privileges, to build a session); `inyector`,
// when given, still answers every step.
inline Corte cortar_en_hijo(long k, const std::function<bool()>& trabajo, const std::function<void()>& preparar = {},
                            InyectorFallos inyector = nullptr) {
  auto s = en_hijo([&](int fd) {
    if (preparar) preparar();
    pasos_dados = 0;
    paso_de_corte = k;
    inyector_del_hijo = inyector;
    inyectar_fallos_archivo(&cortar_en_paso);
    bool bien = trabajo();
    inyectar_fallos_archivo(nullptr);
    long r[2] = {bien ? 1L : 0L, std::min(pasos_dados.load(), kPasosAnotados)};
    bool escrito = ::write(fd, r, sizeof r) == static_cast<ssize_t>(sizeof r);
    const auto largo = static_cast<size_t>(r[1]) * sizeof(PasoArchivo);
    escrito = escrito && ::write(fd, pasos_anotados, largo) == static_cast<ssize_t>(largo);
    return escrito ? 0 : 1;
  });
  if (!s) return {};
  const int estado = s->estado;
  const std::string& leido = s->texto;
  Corte c;
  c.cortado = WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL;
  long r[2] = {0, 0};
  if (c.cortado || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0 || leido.size() < sizeof r) return c;
  std::memcpy(r, leido.data(), sizeof r);
  c.bien = r[0] == 1;
  c.pasos.resize(static_cast<size_t>(r[1]));
  if (leido.size() == sizeof r + c.pasos.size() * sizeof(PasoArchivo))
    std::memcpy(c.pasos.data(), leido.data() + sizeof r, c.pasos.size() * sizeof(PasoArchivo));
  return c;
}

// The steps at which to cut a work of `pasos` steps: the first and last ones, and `cuantos`
// others drawn at random from `azar`.
inline std::vector<long> pasos_de_corte(long pasos, int cuantos, std::mt19937_64& azar) {
  std::vector<long> r{1, pasos};
  std::uniform_int_distribution<long> d(1, pasos);
  for (int i = 0; i < cuantos; ++i) r.push_back(d(azar));
  return r;
}

}  // namespace hk::prueba
