// The program's start arguments, kept for the page's `archivos_iniciales`.
#pragma once

#include <string>
#include <vector>

namespace hk {

// Called once by the program's entry with every argument, its own path first.
void fijar_argumentos_inicio(std::vector<std::string> argumentos);
// Every argument after the program's path that does not begin with "-" (empty ones included).
std::vector<std::string> archivos_iniciales();

}  // namespace hk
