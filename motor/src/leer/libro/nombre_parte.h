// Part names inside a zip package: a part's folder and a relationship target resolved
// against it.
#pragma once

#include <string>

namespace hk {

// The folder of a part name, with its trailing slash ("xl/" for "xl/workbook.bin").
std::string carpeta_de_parte(const std::string& parte);

// A relationship target made a part name: relative to `base` unless it begins with "/", with
// "." and ".." segments resolved and backslashes taken as slashes.
std::string resolver_parte(const std::string& base, const std::string& destino);

}  // namespace hk
