// Rules of the window that need no window to test: which addresses the web view may show,
// and the paths of files dropped on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

// The program's own scheme and the origin its page is served from.
inline constexpr const char* kEsquema = "halvenkit";
inline constexpr const char* kOrigenPagina = "halvenkit://app";

// Whether the web view may show `uri`: only documents of the program's own page origin.
bool navegacion_permitida(std::string_view uri);

// The path of a page file from a request address of the own origin ("/index.html"), or
// nothing for any other address. Query and fragment are ignored.
std::optional<std::string> ruta_de_pedido(std::string_view uri);

// The local paths of a text/uri-list (file:// addresses, percent-decoded), in order; lines
// that are comments, empty, or not local files are left out.
std::vector<std::string> rutas_de_lista_uri(std::string_view lista);

}  // namespace hk
