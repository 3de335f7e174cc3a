/*
 * Creates a uniquely named file in the temporary folder, takes its bytes through one descriptor
 * and unlinks it on destruction. A non-empty path marks the object that must delete the file, so
 * closing the descriptor leaves it readable by path.
 */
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

// `texto_` is built from `ruta_`, not the moved-from `r`; this relies on `ruta_` being declared
// first.
ArchivoTemporal::ArchivoTemporal(std::filesystem::path r, Descriptor fd)
    : ruta_(std::move(r)), texto_(utf8_reparar(ruta_.string())), fd_(std::move(fd)) {}

ArchivoTemporal::ArchivoTemporal(ArchivoTemporal&& o) noexcept
    : ruta_(std::move(o.ruta_)), texto_(std::move(o.texto_)), fd_(std::move(o.fd_)) {
  // A moved-from path has an unspecified value; emptied, it keeps the old object's destructor from
  // deleting the file.
  o.ruta_.clear();
}

ArchivoTemporal::~ArchivoTemporal() {
  fd_ = Descriptor();
  if (!ruta_.empty()) ::unlink(ruta_.c_str());
}

Resultado<ArchivoTemporal> ArchivoTemporal::crear() {
  auto ahora = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(ahora).count();
  uint64_t n = contador_temporales.fetch_add(1);
  // The counter separates names made within one clock reading; a time before 1970 becomes 0.
  std::string nombre = "halvenkit-" + std::to_string(::getpid()) + "-" + std::to_string(ns < 0 ? 0 : ns) + "-" +
                       std::to_string(n) + ".csv";
  std::error_code ec;
  auto carpeta = std::filesystem::temp_directory_path(ec);
  if (ec) return fallo(error_so(ec.value()));
  auto ruta = carpeta / nombre;
  // O_EXCL makes a name already taken an error instead of writing into that file.
  auto fd = abrir_archivo(ruta, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (!fd) return fd.fallo();
  return ArchivoTemporal(std::move(ruta), std::move(*fd));
}

Resultado<void> ArchivoTemporal::escribir(std::string_view bytes) { return escribir_todo(fd_.get(), bytes); }

Resultado<void> ArchivoTemporal::cerrar() { return fd_.cerrar(); }

}  // namespace hk
