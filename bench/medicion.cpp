/*
 * Reads the process's peak resident memory from Linux's /proc, answering 0 when no VmHWM line is
 * found.
 */
#include "medicion.h"

#include <fstream>
#include <string>

namespace hk::bench {

uint64_t pico_residente_kib() {
  std::ifstream f("/proc/self/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.rfind("VmHWM:", 0) == 0) return std::stoull(linea.substr(6));
  return 0;
}

}  // namespace hk::bench
