// A fresh engine session for a test, with helpers to run SQL on it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "abrir_motor.h"
#include "base/motor_sql.h"

namespace hk::prueba {

inline Sesion nueva_sesion() {
  auto s = abrir_motor();
  if (!s) throw std::runtime_error(s.error());
  return std::move(*s);
}

// Runs a batch that must succeed.
inline void ejecutar(Sesion& s, const std::string& sql) {
  auto r = engine_execute_batch(s.conexion(), sql);
  ASSERT_TRUE(r.ok()) << r.error() << "\n" << sql;
}

}  // namespace hk::prueba
