// Field values of a dBASE record turned into the text a loaded table holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.h"

namespace hk::dbf {

// A numeric (N) or float (F) field: the decimal text as written, normalised the way the loader
// prints numbers (no sign on zero, no leading or trailing zeros, no exponent). Blank: nullopt.
Resultado<std::optional<std::string>> texto_decimal(std::string_view bruto);

// A double: whole numbers below 1e15 in decimal, otherwise the shortest decimal text that
// reads back as the same double, without an exponent.
Resultado<std::string> texto_doble(double v);

// A currency (Y) field: eight bytes, a signed count of ten-thousandths, as exact decimal text.
std::string texto_moneda(int64_t diezmilesimas);

// A logical (L) field: "TRUE", "FALSE", or nullopt when undefined.
Resultado<std::optional<std::string>> texto_logico(char c);

// A date (D) field "YYYYMMDD" as "YYYY-MM-DD"; blank or all zeros: nullopt.
Resultado<std::optional<std::string>> texto_fecha(std::string_view bruto);

// A date-time (T) field: a Julian day number and the milliseconds since midnight, as
// "YYYY-MM-DD HH:MM:SS". Eight zero or blank bytes: nullopt.
Resultado<std::optional<std::string>> texto_fecha_hora(std::string_view bruto);

// Little-endian integers from raw record bytes.
int32_t leer_i32(const char* p);
int64_t leer_i64(const char* p);
uint32_t leer_u32(const char* p);
uint16_t leer_u16(const char* p);
uint32_t leer_u32_be(const char* p);
uint16_t leer_u16_be(const char* p);

// The bytes without the blanks and NUL bytes that pad a field at either end.
std::string_view sin_relleno(std::string_view s);

// A byte as "0x" and two upper-case hexadecimal digits.
std::string hex_byte(unsigned char b);

// The text without trailing Unicode White_Space (the text must be valid UTF-8).
std::string_view sin_blancos_finales(std::string_view s);

}  // namespace hk::dbf
