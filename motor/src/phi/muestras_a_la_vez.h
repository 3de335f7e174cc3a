// The sample counts of many columns of one table, taken on extra connections while the calling
// thread does other work: after a reservoir sample the database reads on one thread, so one
// column at a time leaves most of the machine idle.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"
#include "phi/conteos_phi.h"

namespace hk {

// Counts the columns of `tabla` on up to `hilos` extra connections while `mientras` runs on the
// calling thread. When `mientras` answers true the calling thread then counts the columns still
// left on the session's connection; when it answers false no further column is started. Answers
// one slot per column, in order: its counts or its failure, or nothing for a column not counted.
std::vector<std::optional<Resultado<ConteosPhi>>> contar_muestras_a_la_vez(const Sesion& s, std::string_view tabla,
                                                                           const std::vector<std::string>& columnas,
                                                                           unsigned hilos,
                                                                           const std::function<bool()>& mientras);

}  // namespace hk
