// The workbook format named by a file's extension.
#pragma once

#include <optional>
#include <string>

#include "leer/libro.h"

namespace hk {

// The extension of the path's last component, lower-cased (empty when there is none: no dot,
// or only a leading one).
std::string extension_minuscula(const std::string& ruta);

// xls and xla: legacy binary; xlsx, xlsm and xlam: Office Open XML; xlsb: binary Office Open
// XML; ods: OpenDocument. The extension counts in any case.
std::optional<FormatoLibro> formato_por_extension(const std::string& ruta);

}  // namespace hk
