// Runs a piece of a test in a child process whose files may not grow beyond a size.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <functional>
#include <string>

#include "apoyo_hijo.h"

namespace hk::prueba {

// Runs `trabajo` in a child process whose files may not grow beyond `limite` bytes (the
// signal of that limit ignored, so writes fail with an error instead); answers its text.
inline std::string en_hijo_con_limite(rlim_t limite, const std::function<std::string()>& trabajo) {
  auto s = en_hijo([&](int fd) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{limite, limite};
    ::setrlimit(RLIMIT_FSIZE, &r);
    return escribir_todo(fd, trabajo());
  });
  if (!s) return "pipe failed";
  if (!s->bien()) return "child failed";
  return s->texto;
}

}  // namespace hk::prueba
