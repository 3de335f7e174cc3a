// Sending a support ticket to the maker's support service over HTTPS.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "json_lector.h"
#include "producto.h"

namespace hk {

// Where and how tickets go. The program's own values by default; a host program may replace
// the address (a test service) and trust one more certificate authority besides the system's.
struct AjustesSoporte {
  // The service's base address; the ticket goes to "{base}/soporte". Only https is used.
  std::string base = kBaseSoporte;
  // A PEM file of one more certificate authority to trust, besides the system's.
  std::optional<std::filesystem::path> autoridad_extra;
  // The whole exchange, from connecting until the answer has been received.
  std::chrono::milliseconds limite{25000};
};

// The answer body is read up to this size; a longer one counts as unreadable.
inline constexpr size_t kTopeRespuestaSoporte = 1 << 20;

// Posts `ticket` as compact JSON (the members of every object in sorted order) and answers the
// service's JSON (null when a 2xx answer is not JSON), or the error text for the page. Neither
// the ticket nor the answer is written anywhere else.
Resultado<json> enviar_ticket(const json& ticket, const AjustesSoporte& ajustes);

// "Couldn’t reach Corvessa Support. Check your internet connection, or email …."
std::string mensaje_sin_conexion();
// "Support couldn’t take the ticket. Please email …."
std::string mensaje_ticket_rechazado();

}  // namespace hk
