// Cell text as a workbook must hold it: the format reads "_xHHHH_" as the character of that
// code, so a NUL is written "_x0000_" and a literal "_xHHHH_" gets its underscore escaped
// ("_x005F_xHHHH_"), and the text reads back as it was.
#pragma once

#include <string>
#include <string_view>

namespace hk {

// Appends `texto`, escaped, to `salida`.
void escapar_texto_xlsx(std::string_view texto, std::string& salida);

}  // namespace hk
