// What the engine benchmarks share: a batch that must succeed and a result that must hold a
// value (a failure ends the benchmark with its message).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace hk::bench
