/*
 * Looks up a page file by its path, unpacks it in memory and picks a content type from the end of
 * the path.
 */
#include "recursos_ui.h"

#include <brotli/decode.h>

namespace hk {

std::optional<std::string> leer_recurso(std::span<const RecursoEmbebido> tabla, std::string_view ruta) {
  for (const auto& r : tabla) {
    // Paths must match exactly, and an entry with an empty path is never returned.
    if (r.ruta != ruta || r.ruta.empty()) continue;
    std::string plano(r.tam_plano, '\0');
    size_t tam = plano.size();
    // The buffer is exactly the recorded size: a stream that decodes to anything else fails.
    BrotliDecoderResult res =
        BrotliDecoderDecompress(r.datos.size(), r.datos.data(), &tam, reinterpret_cast<uint8_t*>(plano.data()));
    // `tam` went in as the capacity and comes back as the decoded length. With a recorded size of
    // 100, a stream of 90 bytes decodes well but is refused here.
    if (res != BROTLI_DECODER_RESULT_SUCCESS || tam != r.tam_plano) return std::nullopt;
    return plano;
  }
  return std::nullopt;
}

std::string_view tipo_contenido(std::string_view ruta) {
  auto termina = [&](std::string_view ext) {
    // The length check comes first because the subtraction would wrap around for a path shorter
    // than the extension.
    return ruta.size() >= ext.size() && ruta.substr(ruta.size() - ext.size()) == ext;
  };
  if (termina(".html")) return "text/html; charset=utf-8";
  if (termina(".js")) return "text/javascript; charset=utf-8";
  if (termina(".css")) return "text/css; charset=utf-8";
  if (termina(".png")) return "image/png";
  if (termina(".svg")) return "image/svg+xml";
  if (termina(".json")) return "application/json";
  return "application/octet-stream";
}

}  // namespace hk
