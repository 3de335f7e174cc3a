// Install trees in the update tests: writing a file of one, and a snapshot of the whole tree.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "apoyo_archivos.h"

namespace hk::prueba {

// Writes `datos` to `p`, making its folders, with mode 0755 or 0644.
inline void escribir(const std::filesystem::path& p, const std::string& datos, bool ejecutable = false) {
  namespace fs = std::filesystem;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << datos;
  fs::permissions(p, ejecutable ? fs::perms(0755) : fs::perms(0644));
}

// Every entry of a tree: path -> kind and mode in octal, a colon, then the content of a
// regular file.
inline std::map<std::string, std::string> foto(const std::filesystem::path& raiz) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> r;
  for (auto& e : fs::recursive_directory_iterator(raiz)) {
    struct stat st;
    ::lstat(e.path().c_str(), &st);
    char modo[16];
    std::snprintf(modo, sizeof modo, "%o:", static_cast<unsigned>(st.st_mode));
    r[fs::relative(e.path(), raiz).string()] = modo + (e.is_regular_file() ? leer_todo(e.path()) : "");
  }
  return r;
}

}  // namespace hk::prueba
