// The two ways a piece of outside text enters SQL: as an identifier or as a text literal.
#pragma once

#include <string>
#include <string_view>

namespace hk {

// An SQL identifier: between double quotes, every inner double quote doubled.
std::string comillas(std::string_view nombre);

// An SQL text literal: between single quotes, every inner single quote doubled.
std::string literal_sql(std::string_view texto);

}  // namespace hk
