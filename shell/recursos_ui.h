// The page's files, compressed into the program at build time.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hk {

// One file of the page: its path ("/index.html"), its bytes as one Brotli stream, and the size
// of the plain file.
struct RecursoEmbebido {
  std::string_view ruta;
  std::span<const unsigned char> datos;
  size_t tam_plano;
};

// Every file of the page (generated at build time from ui/).
std::span<const RecursoEmbebido> recursos_embebidos();
// The hashes of the page's script for the security policy: "'sha256-" + base64 + "'".
std::vector<std::string> hashes_script_ui();

// The decompressed bytes of the file at `ruta` in `tabla`, or nothing when the table has no such
// path (or its bytes are not a sound Brotli stream of the recorded size).
std::optional<std::string> leer_recurso(std::span<const RecursoEmbebido> tabla, std::string_view ruta);

// The content type of a page file, by its extension.
std::string_view tipo_contenido(std::string_view ruta);

}  // namespace hk
