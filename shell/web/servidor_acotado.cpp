#include "web/servidor_acotado.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hk::web {

namespace {

using Reloj = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Waits up to `limite` for `eventos` on `fd`: the events that came (0 when none came in time,
// -1 on failure).
int esperar(int fd, short eventos, milliseconds limite) {
  pollfd p{fd, eventos, 0};
  const auto fin = Reloj::now() + limite;
  while (true) {
    const auto resta = std::chrono::duration_cast<milliseconds>(fin - Reloj::now());
    const int r = ::poll(&p, 1, static_cast<int>(std::max<milliseconds::rep>(resta.count(), 0)));
    if (r > 0) return p.revents;
    if (r == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

void direccion(const sockaddr_storage& a, std::string& ip, int& puerto) {
  char texto[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    ::inet_ntop(AF_INET, &v4->sin_addr, texto, sizeof texto);
    puerto = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, texto, sizeof texto);
    puerto = ntohs(v6->sin6_port);
  }
  ip = texto;
}

// A connection's socket as httplib's stream, with the waits bounded: each read and write waits
// at most kEsperaEs, and a request's line and headers (up to the empty line that ends them)
// must arrive by the time given when the request began.
class FlujoAcotado final : public httplib::Stream {
 public:
  explicit FlujoAcotado(int fd) : fd_(fd) {}

  void empezar_pedido(Reloj::time_point plazo) {
    en_cabecera_ = true;
    saltos_ = 0;
    plazo_ = plazo;
  }
  bool con_datos() const { return inicio_ < fin_; }

  bool is_readable() const override {
    if (con_datos()) return true;
    auto limite = limite_lectura();
    return limite.count() > 0 && esperar(fd_, POLLIN, limite) > 0;
  }

  // Writable, and the client has not gone (an event stream's client only ever closes).
  bool is_writable() const override {
    const int r = esperar(fd_, POLLOUT | POLLRDHUP, kEsperaEs);
    return r > 0 && (r & POLLOUT) && !(r & (POLLRDHUP | POLLHUP | POLLERR));
  }

  ssize_t read(char* p, size_t n) override {
    if (!con_datos()) {
      const auto limite = limite_lectura();
      if (limite.count() <= 0 || esperar(fd_, POLLIN, limite) <= 0) return -1;
      ssize_t r;
      do r = ::recv(fd_, buf_, sizeof buf_, 0);
      while (r < 0 && errno == EINTR);
      if (r <= 0) return r;
      inicio_ = 0;
      fin_ = static_cast<size_t>(r);
    }
    const size_t k = std::min(n, fin_ - inicio_);
    std::memcpy(p, buf_ + inicio_, k);
    inicio_ += k;
    if (en_cabecera_) anotar_cabecera(p, k);
    return static_cast<ssize_t>(k);
  }

  ssize_t write(const char* p, size_t n) override {
    const int e = esperar(fd_, POLLOUT, kEsperaEs);
    if (e <= 0 || !(e & POLLOUT)) return -1;
    ssize_t r;
    do r = ::send(fd_, p, n, MSG_NOSIGNAL);
    while (r < 0 && errno == EINTR);
    return r;
  }

  void get_remote_ip_and_port(std::string& ip, int& puerto) const override {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0) direccion(a, ip, puerto);
  }
  void get_local_ip_and_port(std::string& ip, int& puerto) const override {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0) direccion(a, ip, puerto);
  }
  ::socket_t socket() const override { return fd_; }

 private:
  // How long a read may wait now: kEsperaEs, and while the head comes, no later than its term.
  milliseconds limite_lectura() const {
    if (!en_cabecera_) return kEsperaEs;
    auto resta = std::chrono::duration_cast<milliseconds>(plazo_ - Reloj::now());
    return std::min<milliseconds>(resta, kEsperaEs);
  }

  // Follows the head's bytes to the empty line that ends it ("\r\n\r\n", or "\n\n").
  void anotar_cabecera(const char* p, size_t n) {
    for (size_t i = 0; i < n && en_cabecera_; ++i) {
      if (p[i] == '\n') {
        if (++saltos_ == 2) en_cabecera_ = false;
      } else if (p[i] != '\r') {
        saltos_ = 0;
      }
    }
  }

  const int fd_;
  char buf_[4096];
  size_t inicio_ = 0, fin_ = 0;
  bool en_cabecera_ = false;
  int saltos_ = 0;
  Reloj::time_point plazo_;
};

// Answers 503 to a connection over the cap without reading its request, and ends it.
void rechazar(int fd) {
  static constexpr char kRespuesta[] =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
      "Connection: close\r\n\r\nBusy\n";
  if (esperar(fd, POLLOUT, milliseconds(100)) > 0) (void)::send(fd, kRespuesta, sizeof kRespuesta - 1, MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  // What the client sent already is read, so that the close does not reset the connection
  // before the answer is read.
  char b[4096];
  while (esperar(fd, POLLIN, milliseconds(0)) > 0 && ::recv(fd, b, sizeof b, MSG_DONTWAIT) > 0) {
  }
}

}  // namespace

ServidorAcotado::ServidorAcotado() {
  new_task_queue = [] { return new httplib::ThreadPool(kHilos); };
  set_read_timeout(kEsperaEs);
  set_write_timeout(kEsperaEs);
}

bool ServidorAcotado::process_and_close_socket(::socket_t sock) {
  struct Cuenta {
    std::atomic<size_t>& n;
    const size_t antes = n.fetch_add(1);
    ~Cuenta() { n.fetch_sub(1); }
  } cuenta{conexiones_};
  bool ok = false;
  if (cuenta.antes >= kTopeConexiones) {
    rechazar(sock);
  } else {
    FlujoAcotado flujo(sock);
    const auto espera = std::chrono::seconds(keep_alive_timeout_sec_);
    auto en_espera = [&] {
      // The next request of a kept-alive connection, while the server runs.
      const auto fin = Reloj::now() + espera;
      while (svr_sock_ != INVALID_SOCKET) {
        if (flujo.con_datos()) return true;
        const auto resta = std::chrono::duration_cast<milliseconds>(fin - Reloj::now());
        if (resta.count() <= 0) return false;
        const int r = esperar(sock, POLLIN, std::min<milliseconds>(resta, milliseconds(100)));
        if (r != 0) return r > 0;
      }
      return false;
    };
    for (size_t quedan = keep_alive_max_count_; quedan > 0 && en_espera(); --quedan) {
      flujo.empezar_pedido(Reloj::now() + kPlazoCabecera);
      bool cerrada = false;
      ok = process_request(flujo, quedan == 1, cerrada, nullptr);
      if (!ok || cerrada) break;
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace hk::web
