// The file-size limit (`ulimit -f`) does not end the program: its signal is ignored, so the
// write past it fails with its error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "apoyo_exportar.h"

namespace hk {
namespace {

// What the command runner wrote on its standard output, run with `entrada` on its standard
// input and a file-size limit, the signal of that limit left as it comes (so it kills the
// program unless the program ignores it); -1 for its status when it was killed.
struct SalidaRunner {
  int estado = -1;
  std::string texto;
};

SalidaRunner runner_con_limite(const std::string& entrada, const std::filesystem::path& carpeta, rlim_t limite) {
  int tubo[2];
  if (::pipe(tubo) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tubo[0]);
    int fd = ::open(entrada.c_str(), O_RDONLY);
    if (fd < 0 || ::dup2(fd, 0) < 0 || ::dup2(tubo[1], 1) < 0 || ::chdir(carpeta.c_str()) != 0) ::_exit(127);
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit r{limite, limite};
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::setenv("XDG_CONFIG_HOME", carpeta.c_str(), 1);
    ::execl(HK_CMD, HK_CMD, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(tubo[1]);
  SalidaRunner s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(tubo[0], buf, sizeof buf)) > 0) s.texto.append(buf, static_cast<size_t>(n));
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  if (WIFEXITED(estado)) s.estado = WEXITSTATUS(estado);
  return s;
}

// Past the file-size limit (`ulimit -f`) the write fails with its error and the program goes
// on: the export answers the error, the old file stays and nothing is left beside it.
TEST(LimiteDeTamano, NoTerminaElPrograma) {
  prueba::CarpetaTemporal dir;
  std::string csv = "id,name\n";
  for (int i = 0; i < 20000; ++i) csv += std::to_string(i) + ",name number " + std::to_string(i) + "\n";
  dir.escribir("datos.csv", csv);
  for (const char* nombre : {"old.csv", "old.xlsx"}) {
    dir.escribir(nombre, "precious");
    const std::string entrada = "{\"cmd\":\"abrir\",\"args\":{\"ruta\":\"" + (dir / "datos.csv") +
                                "\"}}\n{\"cmd\":\"exportar\",\"args\":{\"ruta\":\"" + (dir / nombre) +
                                "\",\"origen\":\"t1\"}}\n{\"cmd\":\"archivos_iniciales\"}\n";
    const auto ruta_entrada = std::filesystem::temp_directory_path() / ("hk-entrada-" + std::to_string(::getpid()));
    prueba::escribir_archivo(ruta_entrada.string(), entrada);
    auto s = runner_con_limite(ruta_entrada.string(), dir.ruta(), 16384);
    std::filesystem::remove(ruta_entrada);
    EXPECT_EQ(s.estado, 0) << nombre << ": " << s.texto;
    auto segunda = s.texto.substr(s.texto.find('\n') + 1);
    EXPECT_EQ(segunda, "{\"error\":\"File too large (os error 27)\"}\n{\"ok\":[]}\n") << nombre;
    EXPECT_EQ(prueba::leer_todo(dir / nombre), "precious");
    std::vector<std::string> esperado{"datos.csv", nombre};
    std::sort(esperado.begin(), esperado.end());
    EXPECT_EQ(dir.nombres(), esperado);
    std::filesystem::remove(dir / nombre);
  }
}

}  // namespace
}  // namespace hk
