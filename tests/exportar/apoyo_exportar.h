// Helpers of the export tests: a scratch folder, open tables made by SQL, whole files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "base/sesion.h"

namespace hk::prueba {

// A new empty folder, removed with the object.
class Carpeta {
 public:
  Carpeta() {
    static int n = 0;
    ruta_ = std::filesystem::temp_directory_path() /
            ("hk-exportar-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    std::filesystem::remove_all(ruta_);
    std::filesystem::create_directories(ruta_);
  }
  ~Carpeta() {
    std::error_code ec;
    std::filesystem::permissions(ruta_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(ruta_, ec);
  }
  std::string operator/(const std::string& nombre) const { return (ruta_ / nombre).string(); }
  const std::filesystem::path& ruta() const { return ruta_; }
  // The names of the files in the folder, sorted.
  std::vector<std::string> nombres() const {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(ruta_)) r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

 private:
  std::filesystem::path ruta_;
};

inline void escribir_archivo(const std::string& ruta, const std::string& texto) {
  std::ofstream f(ruta, std::ios::binary);
  f << texto;
}

// Creates a table by SQL and registers it as an open table with that id.
inline void abrir_tabla(Sesion& s, const std::string& id, const std::string& sql_select) {
  ejecutar(s, "CREATE TABLE \"" + id + "\" AS " + sql_select);
  Tabla t;
  t.id = id;
  t.nombre = id + ".csv";
  t.ruta = "/datos/" + id + ".csv";
  s.abiertas.push_back(t);
}

}  // namespace hk::prueba
