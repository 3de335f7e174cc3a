// A native prefilter of the sample query: one pass over a value's bytes tells which of the
// value patterns it cannot match, so that the regular expressions run only on the candidates.
// Each test asks only what every matching value must have (its count of ASCII digits, its
// length, its first byte, a needed character), so a value ruled out never matches.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/resultado.h"
#include "base/sesion.h"

namespace hk {

// The name under which the function is registered: VARCHAR in, INTEGER mask out.
inline constexpr std::string_view kFuncionCandidatosPhi = "hk_candidatos_phi";

// One bit per pattern count of the sample query: set when the value may match.
enum BitCandidato : uint32_t {
  kCandSsn = 1u << 0,
  kCandNueveDigitos = 1u << 1,
  kCandEmail = 1u << 2,
  kCandTelUs = 1u << 3,
  kCandTel10 = 1u << 4,
  kCandTelGeneral = 1u << 5,
  kCandUrlIp = 1u << 6,
  kCandZip = 1u << 7,
  kCandFecha = 1u << 8,
  kCandSerial = 1u << 9,
  kCandEdad = 1u << 10,
  kCandNombrePalabra = 1u << 11,
  kCandNombreVarias = 1u << 12,
  kCandSsnEnTexto = 1u << 13,
  kCandTelEnTexto = 1u << 14,
  kCandEmailEnTexto = 1u << 15,
  kCandPista = 1u << 16,
  kCandTresPalabras = 1u << 17,
  // The value may be a null word once lower-cased: its ASCII lower-case form is one, or it has
  // bytes beyond ASCII (left to the database's lower) and is short enough.
  kCandNula = 1u << 18,
};

// The mask of one value as the sample query sees it (trimmed, not empty).
uint32_t candidatos_phi(std::string_view v);

// Registers the function in the session's database (seen by every connection to it).
Resultado<void> registrar_patrones_nativos(duckdb_connection con);

}  // namespace hk
