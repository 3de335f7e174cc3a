// Whether a spreadsheet number format shows its number as a date, a time of day or a span of
// time, so that readers can mark such cells as date-times.
#pragma once

#include <cstdint>
#include <string_view>

namespace hk {

enum class ClaseFormato : uint8_t { numero, fecha_hora, duracion };

// By the format code text ("yyyy-mm-dd", "[h]:mm:ss", "0.00", "General", …); only the first
// section (up to the first unquoted ";") decides.
ClaseFormato clasificar_formato(std::string_view codigo);

// By a built-in format number of the Excel formats (14 to 22, 45 to 47 and the East Asian
// date formats); every other number is a plain number.
ClaseFormato clasificar_formato_id(uint32_t id);

}  // namespace hk
