// A fresh engine session for a test, with helpers to run SQL on it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/abrir_sesion.h"
#include "base/motor_sql.h"

namespace hk::prueba {

inline Sesion nueva_sesion() {
  auto s = abrir_sesion();
  if (!s) throw std::runtime_error(s.error());
  return std::move(*s);
}

// Runs a batch that must succeed.
inline void ejecutar(Sesion& s, const std::string& sql) {
  auto r = engine_execute_batch(s.conexion(), sql);
  ASSERT_TRUE(r.ok()) << r.error() << "\n" << sql;
}

}  // namespace hk::prueba
