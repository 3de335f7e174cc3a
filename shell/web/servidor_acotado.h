// The test host's HTTP server with bounds on what clients may hold: a pool of kHilos threads
// serves the connections; at most kTopeConexiones are served at once (one more is answered 503
// and closed at once); a request's line and headers must arrive within kPlazoCabecera of its
// first byte; every read and write waits at most kEsperaEs; an idle kept-alive connection is
// closed after the server's keep-alive time. The rest is httplib's server.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace hk::web {

inline constexpr size_t kHilos = 64;
inline constexpr size_t kTopeConexiones = 56;
inline constexpr std::chrono::seconds kPlazoCabecera{5};
inline constexpr std::chrono::seconds kEsperaEs{5};

class ServidorAcotado : public httplib::Server {
 public:
  ServidorAcotado();

  // The connections being served now.
  size_t conexiones() const { return conexiones_.load(); }

 private:
  bool process_and_close_socket(::socket_t sock) override;

  std::atomic<size_t> conexiones_{0};
};

}  // namespace hk::web
