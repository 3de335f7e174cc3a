// The one HTTPS client of the program (support tickets and updates): certificate checks always
// on, the peer and its host name verified against the system's authorities (and, for tests, one
// more authority beside them), https only, also for any redirect the caller allows.
#pragma once

#include <curl/curl.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.h"

namespace hk {

// Whether `direccion` begins with "https://" (in any case).
bool es_https(std::string_view direccion);

// One prepared exchange with `direccion`. Callers add what their exchange needs (method, body,
// limits, receivers) to `curl()` and run it; the settings made here stay.
class ConexionHttps {
 public:
  // Failures: no certificate could be read from `autoridad_extra`, the client could not start
  // or refused the settings.
  static Resultado<ConexionHttps> preparar(const std::string& direccion,
                                           const std::optional<std::filesystem::path>& autoridad_extra);

  CURL* curl() const { return curl_.get(); }

 private:
  struct LiberaCurl {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
  };
  struct Autoridades;
  struct LiberaAutoridades {
    void operator()(Autoridades* a) const;
  };

  ConexionHttps() = default;

  std::unique_ptr<CURL, LiberaCurl> curl_;
  // Held apart so that the TLS hook's pointer stays valid when the connection is moved.
  std::unique_ptr<Autoridades, LiberaAutoridades> autoridades_;
};

// The message for settings the client refused.
Fallo fallo_ajustes_https();

}  // namespace hk
