// The files of the tests: a scratch folder removed with the object, whole files read and
// written, the committed fixtures, and what a shell command prints.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hk::prueba {

class CarpetaTemporal {
 public:
  CarpetaTemporal() {
    static std::atomic<int> n{0};
    ruta_ = std::filesystem::temp_directory_path() /
            ("hk-prueba-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    std::filesystem::remove_all(ruta_);
    std::filesystem::create_directories(ruta_);
  }
  ~CarpetaTemporal() {
    std::error_code ec;
    // A test may have taken the right to write away from it.
    std::filesystem::permissions(ruta_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(ruta_, ec);
  }
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
  const std::filesystem::path& ruta() const { return ruta_; }
  // The path of a file of this folder.
  std::string ruta(const std::string& nombre) const { return (ruta_ / nombre).string(); }
  std::string operator/(const std::string& nombre) const { return ruta(nombre); }
  // The names of the files in the folder, sorted.
  std::vector<std::string> nombres() const {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(ruta_)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  // Writes the bytes to a file of this folder and answers its path.
  std::string escribir(const std::string& nombre, const std::string& bytes) const {
    auto p = ruta_ / nombre;
    std::ofstream f(p, std::ios::binary);
    f << bytes;
    return p.string();
  }

 private:
  std::filesystem::path ruta_;
};

// The path of a committed fixture of the readers (tests/leer/fixtures/).
inline std::string fixture(const std::string& nombre) {
  return std::string(HK_DIR_PRUEBAS) + "/leer/fixtures/" + nombre;
}

inline std::string leer_todo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// What a shell command wrote on its standard output, and the status `pclose` gave (-1 when
// the command could not be started).
struct SalidaOrden {
  int estado = -1;
  std::string texto;
};

inline SalidaOrden ejecutar_orden(const std::string& orden) {
  SalidaOrden r;
  std::FILE* p = ::popen(orden.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.texto.append(buf, n);
  r.estado = ::pclose(p);
  return r;
}

}  // namespace hk::prueba
