// How much resident memory a piece of a test takes at its peak, measured in a child process.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "apoyo_hijo.h"

namespace hk::prueba {

// A line "NAME:   N kB" of /proc/self/status, in bytes.
inline uint64_t estado_memoria(const std::string& nombre) {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.rfind(nombre + ":", 0) == 0) return std::stoull(linea.substr(nombre.size() + 1)) * 1024;
  return 0;
}

// Runs `preparar`, then `trabajo` in a child process, and answers by how much the child's
// resident memory rose above what it held before `trabajo` at its highest, with the text
// `trabajo` answered; nothing when the child did not end normally.
struct Pico {
  uint64_t bytes = 0;
  std::string texto;
};
inline std::optional<Pico> pico_de_memoria(const std::function<void()>& preparar,
                                           const std::function<std::string()>& trabajo) {
  auto s = en_hijo([&](int fd) {
    preparar();
    // The peak is taken again from what the process holds now.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const uint64_t antes = estado_memoria("VmRSS");
    std::string t = trabajo();
    const uint64_t pico = estado_memoria("VmHWM");
    return escribir_todo(fd, std::to_string(pico > antes ? pico - antes : 0) + "\n" + t);
  });
  if (!s || !s->bien()) return std::nullopt;
  const size_t fin = s->texto.find('\n');
  if (fin == std::string::npos) return std::nullopt;
  return Pico{std::stoull(s->texto.substr(0, fin)), s->texto.substr(fin + 1)};
}

}  // namespace hk::prueba
