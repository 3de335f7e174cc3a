#include "leer/archivo_temporal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/unicode.h"

namespace hk {

namespace {

std::atomic<uint64_t> contador_temporales{0};

}  // namespace

ArchivoTemporal::ArchivoTemporal(std::filesystem::path r, int fd)
    : ruta_(std::move(r)), texto_(utf8_reparar(ruta_.string())), fd_(fd) {}

ArchivoTemporal::ArchivoTemporal(ArchivoTemporal&& o) noexcept
    : ruta_(std::move(o.ruta_)), texto_(std::move(o.texto_)), fd_(o.fd_) {
  o.fd_ = -1;
  o.ruta_.clear();
}

ArchivoTemporal::~ArchivoTemporal() {
  if (fd_ >= 0) ::close(fd_);
  if (!ruta_.empty()) ::unlink(ruta_.c_str());
}

Resultado<ArchivoTemporal> ArchivoTemporal::crear() {
  auto ahora = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ahora).count();
  uint64_t n = contador_temporales.fetch_add(1);
  std::string nombre = "halvenkit-" + std::to_string(::getpid()) + "-" + std::to_string(ns < 0 ? 0 : ns) + "-" +
                       std::to_string(n) + ".csv";
  std::error_code ec;
  auto carpeta = std::filesystem::temp_directory_path(ec);
  if (ec) return fallo(error_so(ec.value()));
  auto ruta = carpeta / nombre;
  int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fallo(error_so(errno));
  return ArchivoTemporal(std::move(ruta), fd);
}

Resultado<void> ArchivoTemporal::escribir(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallo(error_so(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return exito();
}

Resultado<void> ArchivoTemporal::cerrar() {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) return fallo(error_so(errno));
  return exito();
}

}  // namespace hk
