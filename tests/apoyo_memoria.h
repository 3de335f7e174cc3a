// How much resident memory a piece of a test takes at its peak, measured in a child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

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
  int tubo[2];
  if (::pipe(tubo) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    preparar();
    // The peak is taken again from what the process holds now.
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const uint64_t antes = estado_memoria("VmRSS");
    std::string t = trabajo();
    const uint64_t pico = estado_memoria("VmHWM");
    std::string salida = std::to_string(pico > antes ? pico - antes : 0) + "\n" + t;
    ssize_t n = ::write(tubo[1], salida.data(), salida.size());
    ::_exit(n == static_cast<ssize_t>(salida.size()) ? 0 : 1);
  }
  ::close(tubo[1]);
  std::string salida;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(tubo[0], buf, sizeof buf)) > 0) salida.append(buf, static_cast<size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  const size_t fin = salida.find('\n');
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0 || fin == std::string::npos) return std::nullopt;
  return Pico{std::stoull(salida.substr(0, fin)), salida.substr(fin + 1)};
}

}  // namespace hk::prueba
