// Native scalar functions that answer the masking expressions for the shapes of value they
// recognise with certainty, registered in the database at engine start-up.
//
// Each takes the trimmed value (a blank one is null to every action) and answers one of three
// ways: a text (the expression's answer), an empty text (the expression's answer is null) or
// null (the value is of a shape the function does not know: the SQL form of the action
// answers it). No SQL form of an action ever answers an empty text, so an expression reads
// "hk_vacio_nulo(coalesce(f(trimmed, ...), <SQL form>))", or "hk_vacio_nulo(f(trimmed))"
// where the function is never uncertain.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "base/resultado.h"

namespace hk {

// The names the functions are registered under.
inline constexpr std::string_view kFuncionAnio = "hk_anio";                       // (VARCHAR, INTEGER)
inline constexpr std::string_view kFuncionAnioNacimiento = "hk_anio_nacimiento";  // (VARCHAR, INTEGER)
inline constexpr std::string_view kFuncionZip3 = "hk_zip3";                       // (VARCHAR)
inline constexpr std::string_view kFuncionEdad90 = "hk_edad90";                   // (VARCHAR)
inline constexpr std::string_view kFuncionMascara = "hk_mascara";                 // (VARCHAR)
inline constexpr std::string_view kFuncionCodigo = "hk_codigo";                   // (VARCHAR, VARCHAR salt)
// Null in place of an empty text.
inline constexpr std::string_view kFuncionVacioNulo = "hk_vacio_nulo";  // (VARCHAR)

// How a native function answered one value.
enum class Respuesta : uint8_t { valor, nulo, incierta };

// The answers over one trimmed value `t`, the answer's text appended to `salida` for `valor`.
// "year" and "birthyear" take the current year `anio`, the same one the SQL form holds.
Respuesta anio_nativo(std::string_view t, int anio, std::string& salida);
Respuesta anio_nacimiento_nativo(std::string_view t, int anio, std::string& salida);
// Never uncertain: the SQL form's patterns accept ASCII digits and hyphens only.
Respuesta zip3_nativo(std::string_view t, std::string& salida);
Respuesta edad90_nativa(std::string_view t, std::string& salida);
Respuesta mascara_nativa(std::string_view t, std::string& salida);
// "ID-" and the first 16 upper-case hexadecimal digits of SHA-256 of the salt then the value.
Respuesta codigo_nativo(std::string_view t, std::string_view sal, std::string& salida);

// Registers every function above on the database of `con` (seen by all its connections).
Resultado<void> registrar_acciones_nativas(duckdb_connection con);

}  // namespace hk
