// A CSV file of few rows and many columns, as the wide-table benchmarks open it: a key column,
// then columns of whole numbers, names, dates, decimals, words and blanks in turn. The newer
// version changes about 1 % of its cells and writes about 1 % of its decimals differently.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace hk::bench {

inline std::string escribir_csv_ancho(const std::string& nombre, size_t filas, size_t columnas, bool nuevo) {
  static const char* kNombres[] = {"Ana Lee", "Omar Khan", "Mary Smith", "John Silva", "Zoe Brown"};
  const auto ruta = std::filesystem::temp_directory_path() / ("hk-bench-" + std::to_string(::getpid()) + "-" + nombre);
  std::ofstream f(ruta, std::ios::binary);
  f << "id";
  for (size_t j = 1; j < columnas; ++j) f << ",c" << j;
  f << "\n";
  for (size_t i = 0; i < filas; ++i) {
    f << "K" << i;
    for (size_t j = 1; j < columnas; ++j) {
      std::string v;
      switch (j % 6) {
        case 0: v = std::to_string((i * 7 + j) % 1000); break;
        case 1: v = kNombres[(i + j) % 5]; break;
        case 2: v = "2020-" + std::to_string((i + j) % 12 + 1) + "-" + std::to_string((i * j) % 28 + 1); break;
        case 3: v = std::to_string(i + j) + ".5"; break;
        case 4: v = "w" + std::to_string((i * j) % 50); break;
        default: break;
      }
      if (nuevo && (i * 31 + j) % 97 == 0)
        v += "x";
      else if (nuevo && (i * 31 + j) % 89 == 0 && j % 6 == 3)
        v += "0";
      f << "," << v;
    }
    f << "\n";
  }
  return ruta.string();
}

}  // namespace hk::bench
