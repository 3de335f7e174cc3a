// The comparison of an older and a newer version of a table: rows paired by key and
// occurrence, cells compared on the shared columns, and the result tables "cmp_cambios",
// "cmp_nuevas" and "cmp_borradas".
#pragma once

#include <string_view>

#include "base/resultado.h"
#include "base/sesion.h"
#include "comparar/informe_comparacion.h"

namespace hk {

// What the names of the comparison's result tables start with.
inline constexpr const char* kPrefijoComparacion = "cmp_";

// Checks the plan (before anything changes), then builds the three results in scratch tables
// and puts them in place together only when every step has succeeded. A failure leaves the
// previous comparison's tables as they were and drops every scratch table. Rows are taken in
// table order: by the database's row id, or, on a side where a column named rowid (in any case)
// hides that id, by the comparison's own count of the rows, so such a column is plain data.
// Failure: the check's message or the database's.
// How the changed cells are read: as the tables' shape suits (the sides' values read as one
// column when the tables have few rows), or always one way, to set the two ways side by side.
enum class LecturaCeldas { segun_forma, por_fila, por_columna };
Resultado<InformeComparacion> comparar_versiones(Sesion& s, const PlanComparar& plan,
                                                 LecturaCeldas lectura = LecturaCeldas::segun_forma);

// Runs the text as one batch on the session's connection.
Resultado<void> ejecutar_sql(const Sesion& s, std::string_view sql);

// Distinct non-NULL keys that occur more than once in a key table.
Resultado<uint64_t> contar_claves_repetidas(const Sesion& s, std::string_view tabla_claves);
// Rows of a key table without a key.
Resultado<uint64_t> contar_sin_clave(const Sesion& s, std::string_view tabla_claves);

}  // namespace hk
