// Native helpers of the column profile, registered in the database: a scalar function that
// trims a value as the database's trim does, one that classifies it into a bit mask of its
// shapes in a single pass over its bytes, and an aggregate that counts the masks of a column and
// keeps up to three distinct values of it as examples.
#pragma once

#include <duckdb.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// The names under which the functions are registered.
inline constexpr std::string_view kFuncionRecorte = "hk_recorte_perfil";
inline constexpr std::string_view kFuncionFormas = "hk_formas_perfil";
inline constexpr std::string_view kFuncionConteos = "hk_conteos_perfil";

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
  kEspacios = 1u << 16,  // the raw value differs from its trimmed form
  kLleno = 1u << 17,     // the trimmed value is not empty
};

// The value without the space separators (Unicode category Zs) at either end, as the
// database's trim(v) gives it.
std::string_view recortar_como_bd(std::string_view v);

// The mask of one value (already trimmed and not empty).
uint32_t formas_de(std::string_view v);

// The mask of a raw value: its trimmed form's shapes with kLleno when that is not empty, and
// kEspacios when trimming changed it.
uint32_t formas_crudo(std::string_view crudo);

// The bits the database computes for a value with other bytes than ASCII: bit 0 its yes/no
// word, bit 1 differs from upper, bit 2 differs from lower.
inline constexpr uint32_t kExtraSiNo = 1, kExtraMinusculas = 2, kExtraMayusculas = 4;

// What the counting aggregate answers for one column: seventeen counts (the eighteen items of
// a column's profile but the distinct count, in their order) and the examples.
struct ConteosColumna {
  std::array<uint64_t, 17> n{};
  std::vector<std::string> ejemplos;
  bool operator==(const ConteosColumna&) const = default;
};
std::string codificar_conteos(const ConteosColumna& c);
// False for a malformed text.
bool leer_conteos(std::string_view texto, ConteosColumna& c);

// The examples as the aggregate answers them: each value preceded by its length in bytes and a
// colon. `leer_ejemplos` gives the values back (none for a malformed text).
std::string codificar_ejemplos(const std::vector<std::string>& valores);
std::vector<std::string> leer_ejemplos(std::string_view texto);

// Registers the functions in the session's database (seen by every connection to it).
Resultado<void> registrar_formas_nativas(duckdb_connection con);

}  // namespace hk
