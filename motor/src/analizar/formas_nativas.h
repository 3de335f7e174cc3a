// Native helpers of the column profile, registered in the database: one scalar function that
// classifies a trimmed value into a bit mask of its shapes in a single pass over its bytes, and
// one aggregate that keeps up to three distinct values of a column as examples.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// The names under which the two functions are registered.
inline constexpr std::string_view kFuncionFormas = "hk_formas_perfil";
inline constexpr std::string_view kFuncionEjemplos = "hk_ejemplos_perfil";

// The bits of the mask. The nine patterns, the day/month/year shape with its two groups above
// 12, and, for values made only of ASCII bytes, the yes/no word and the case tests. A value
// with any other byte carries `kNoAscii` instead of the last three bits: its yes/no word and
// case are left to the database's own lower/upper.
enum BitForma : uint32_t {
  kEnteros = 1u << 0,
  kCeros = 1u << 1,
  kDecimales = 1u << 2,
  kDecimalCero = 1u << 3,
  kMiles = 1u << 4,
  kCientifica = 1u << 5,
  kFechaIso = 1u << 6,
  kFechaUs = 1u << 7,
  kFechaOtra = 1u << 8,
  kDiaMes = 1u << 9,
  kPrimeroMayor = 1u << 10,
  kSegundoMayor = 1u << 11,
  kSiNo = 1u << 12,
  kMinusculas = 1u << 13,
  kMayusculas = 1u << 14,
  kNoAscii = 1u << 15,
};

// The mask of one value (already trimmed and not empty).
uint32_t formas_de(std::string_view v);

// The examples as the aggregate answers them: each value preceded by its length in bytes and a
// colon. `leer_ejemplos` gives the values back (none for a malformed text).
std::string codificar_ejemplos(const std::vector<std::string>& valores);
std::vector<std::string> leer_ejemplos(std::string_view texto);

// Registers both functions in the session's database (seen by every connection to it).
Resultado<void> registrar_formas_nativas(const Sesion& sesion);

}  // namespace hk
