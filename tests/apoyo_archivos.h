// A temporary folder for a test, removed with the object, and helpers to write files in it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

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
    std::filesystem::remove_all(ruta_, ec);
  }
  const std::filesystem::path& ruta() const { return ruta_; }
  // The path of a file of this folder.
  std::string ruta(const std::string& nombre) const { return (ruta_ / nombre).string(); }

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

inline std::string leer_todo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace hk::prueba
