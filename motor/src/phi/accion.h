// The masking actions and the SQL expression of each one over one column.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

// Numbered 0 to 7 in this order wherever an action is stored or compared.
enum class Accion : uint8_t { keep = 0, remove, mask, code, year, zip3, age90, birthyear };

// The names read and written in JSON, in the order of the numbers.
inline constexpr std::array<std::string_view, 8> kNombresAccion{"keep", "remove", "mask",  "code",
                                                                "year", "zip3",   "age90", "birthyear"};

inline std::string_view nombre_accion(Accion a) { return kNombresAccion[static_cast<size_t>(a)]; }

// The per-run salt never stands in SQL text: an expression of "code" reads it from this
// parameter, which the query that holds the expression binds to the session's salt.
inline constexpr uint64_t kParametroSal = 1;
inline constexpr std::string_view kParametroSalSql = "$1";
inline bool usa_sal(Accion a) { return a == Accion::code; }

// The calendar year of the present moment in UTC.
int anio_actual_utc();

// The SQL expression of the action over the column `c` (already quoted as an identifier),
// or nothing for "remove". "year" and "birthyear" use the current year `anio`.
std::optional<std::string> expresion_accion(Accion a, std::string_view c, int anio);
// The same expression written in SQL alone: `expresion_accion` gives the same answers, the
// values of the shapes it knows answered by native functions (see acciones_nativas.h).
std::optional<std::string> expresion_accion_sql(Accion a, std::string_view c, int anio);
// The same answers again, with the trimmed value (and a birth year's year) worked out once and
// handed to a lambda: far fewer parts for the database to set up each time a query runs. It
// stands beside the native functions in `expresion_accion`.
std::optional<std::string> expresion_accion_sql_compacta(Accion a, std::string_view c, int anio);
// The same with the year read from the clock now.
std::optional<std::string> expresion_accion(Accion a, std::string_view c);

// The year-only expression over any value expression `t`.
std::string expresion_anio(std::string_view t, int anio);

}  // namespace hk
