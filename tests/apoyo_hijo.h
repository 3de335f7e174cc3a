// Runs a piece of a test in a child process and reads back everything it wrote to its parent.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace hk::prueba {

// What a child left: its wait status and every byte it wrote to the pipe.
struct SalidaHijo {
  int estado = 0;
  std::string texto;
  bool bien() const { return WIFEXITED(estado) && WEXITSTATUS(estado) == 0; }
};

// Forks; the child runs `hijo` with the write end of a pipe and ends by `_exit` with what
// `hijo` answers. Answers the child's status and all it wrote; nothing when no child could be
// started.
inline std::optional<SalidaHijo> en_hijo(const std::function<int(int fd)>& hijo) {
  int tubo[2];
  if (::pipe(tubo) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(tubo[0]);
    ::close(tubo[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(tubo[0]);
    ::_exit(hijo(tubo[1]));
  }
  ::close(tubo[1]);
  SalidaHijo s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(tubo[0], buf, sizeof buf)) > 0) s.texto.append(buf, static_cast<size_t>(n));
  ::close(tubo[0]);
  ::waitpid(pid, &s.estado, 0);
  return s;
}

// Writes all of `texto` to `fd`: 0 when it went whole, 1 otherwise (a child's exit status).
inline int escribir_todo(int fd, const std::string& texto) {
  return ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) ? 0 : 1;
}

}  // namespace hk::prueba
