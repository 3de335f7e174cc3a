// Work spread over several connections of one session: helper threads, each on a connection of
// its own, while the calling thread does its own part.
#pragma once

#include <duckdb.h>

#include <cstddef>
#include <thread>
#include <vector>

#include "base/sesion.h"

namespace hk {

// Runs `trabajo(conexion)` on up to `otras` threads, each with a new connection of the session,
// and `propio()` on this thread meanwhile; answers once every thread has ended (also when
// `propio` throws). A connection or a thread that cannot be had is left out: the threads that
// did start share the work. Connections outlive the threads that use them.
template <class Trabajo, class Propio>
void en_conexiones_a_la_vez(const Sesion& s, size_t otras, const Trabajo& trabajo, Propio&& propio) {
  std::vector<Conexion> conexiones;
  for (size_t i = 0; i < otras; ++i) {
    auto c = s.nueva_conexion();
    if (!c) break;
    conexiones.push_back(std::move(*c));
  }
  std::vector<std::jthread> otros;
  for (const Conexion& c : conexiones) {
    try {
      otros.emplace_back([&trabajo, con = c.get()] { trabajo(con); });
    } catch (...) {
      break;  // no thread or no memory for one
    }
  }
  propio();
}

}  // namespace hk
