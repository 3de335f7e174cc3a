// HTTPS reads of the update service: always https, the peer and its host name always verified,
// redirects followed only to https addresses, every body read under a cap.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/resultado.h"
#include "cliente_https.h"

namespace hk::actualizacion {

struct AjustesRed {
  // A PEM file of one more certificate authority to trust, besides the system's.
  std::optional<std::filesystem::path> autoridad_extra;
  // Connecting, and the whole exchange of a small read (the manifest).
  std::chrono::milliseconds limite{25000};
};

// The body of a GET answered 200, at most `tope` bytes.
Resultado<std::string> leer_https(const std::string& direccion, const AjustesRed& red, uint64_t tope);

// Called with the bytes just received; answers false to stop the download.
using AlRecibir = std::function<bool(const char* datos, size_t n)>;

// GETs `direccion` and hands the body to `recibir` piece by piece. Fails when the answer is
// not 200, when it announces or sends more than `tope` bytes, or when the transfer breaks off
// or stalls for 30 seconds.
Resultado<void> descargar_https(const std::string& direccion, const AjustesRed& red, uint64_t tope,
                                const AlRecibir& recibir);

}  // namespace hk::actualizacion
