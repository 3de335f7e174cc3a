// What the engine benchmarks share: a batch that must succeed, a result that must hold a value
// (a failure ends the benchmark with its message), and a table made in SQL listed as open.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/motor_sql.h"
#include "base/resultado.h"
#include "base/sesion.h"

namespace hk::bench {

inline void ejecutar(Sesion& s, const std::string& sql) {
  auto r = engine_execute_batch(s.conexion(), sql);
  if (!r) {
    std::fprintf(stderr, "%s\n%s\n", r.error().c_str(), sql.c_str());
    std::exit(1);
  }
}

template <class T>
T exigir(Resultado<T> r) {
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    std::exit(1);
  }
  return std::move(*r);
}

// Lists table `id`, made by the benchmark, among the open tables with its columns and row count.
inline void registrar(Sesion& s, const std::string& id, const std::vector<std::string>& columnas) {
  uint64_t n = exigir(contar_filas(s, id));
  s.abiertas.push_back(Tabla{id, id + ".csv", "/bench/" + id + ".csv", std::nullopt, columnas, n});
}

}  // namespace hk::bench
