// Runs a piece of a test in a child process whose files may not grow beyond a size.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace hk::prueba {

// Runs `trabajo` in a child process whose files may not grow beyond `limite` bytes (the
// signal of that limit ignored, so writes fail with an error instead); answers its text.
inline std::string en_hijo_con_limite(rlim_t limite, const std::function<std::string()>& trabajo) {
  int tubo[2];
  if (::pipe(tubo) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit r{limite, limite};
    ::setrlimit(RLIMIT_FSIZE, &r);
    std::string t = trabajo();
    ssize_t n = ::write(tubo[1], t.data(), t.size());
    ::_exit(n == static_cast<ssize_t>(t.size()) ? 0 : 1);
  }
  ::close(tubo[1]);
  std::string salida;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(tubo[0], buf, sizeof buf)) > 0) salida.append(buf, static_cast<size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) return "child failed";
  return salida;
}

}  // namespace hk::prueba
