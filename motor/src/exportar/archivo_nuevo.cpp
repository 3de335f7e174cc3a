#include "exportar/archivo_nuevo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/unicode.h"

namespace hk {

namespace {

std::atomic<uint64_t> contador_nuevos{0};

constexpr const char* kNoEsArchivo = "the target is not a regular file";

}  // namespace

Resultado<ArchivoNuevo> ArchivoNuevo::crear(const std::filesystem::path& destino_pedido) {
  std::filesystem::path destino = destino_pedido;
  std::error_code ec;
  if (std::filesystem::is_symlink(destino, ec)) {
    auto real = std::filesystem::weakly_canonical(destino, ec);
    if (!ec) destino = real;
  }
  if (destino.filename().empty()) return fallo_so(EISDIR);

  ArchivoNuevo a;
  a.destino_ = destino;
  struct stat st {};
  bool existe = ::stat(destino.c_str(), &st) == 0;
  if (existe && S_ISDIR(st.st_mode)) return fallo_so(EISDIR);
  // A device, a pipe or a socket holds no file: opening a pipe would wait for a reader.
  if (existe && !S_ISREG(st.st_mode)) return fallo(kNoEsArchivo);
  // The old file must be one this user may replace, as writing into it would require.
  if (existe && ::access(destino.c_str(), W_OK) != 0) return fallo_so(errno);

  std::string nombre = ".halvenkit-" + std::to_string(::getpid()) + "-" +
                       std::to_string(contador_nuevos.fetch_add(1) + 1) + ".part";
  a.ruta_ = destino.parent_path() / nombre;
  a.fd_ = ::open(a.ruta_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (a.fd_ < 0) {
    int error = errno;
    // A folder that takes no new file while its old file may be rewritten: only writing in
    // place can save there.
    if (!existe || (error != EACCES && error != EPERM)) return fallo_so(error);
    a.en_sitio_ = true;
    a.ruta_ = destino;
    a.fd_ = ::open(destino.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (a.fd_ < 0) return fallo_so(errno);
    struct stat abierto {};
    if (::fstat(a.fd_, &abierto) != 0) return fallo_so(errno);
    if (!S_ISREG(abierto.st_mode)) return fallo(kNoEsArchivo);
    if (::ftruncate(a.fd_, 0) != 0) return fallo_so(errno);
    return a;
  }
  if (existe) (void)::fchmod(a.fd_, st.st_mode & 07777);
  return a;
}

ArchivoNuevo::ArchivoNuevo(ArchivoNuevo&& o) noexcept
    : ruta_(std::move(o.ruta_)), destino_(std::move(o.destino_)), fd_(o.fd_), en_sitio_(o.en_sitio_), hecho_(o.hecho_) {
  o.fd_ = -1;
  o.hecho_ = true;
}

ArchivoNuevo::~ArchivoNuevo() {
  if (fd_ >= 0) ::close(fd_);
  if (!hecho_ && !en_sitio_) ::unlink(ruta_.c_str());
}

Resultado<void> ArchivoNuevo::escribir(std::string_view datos) {
  while (!datos.empty()) {
    ssize_t n = ::write(fd_, datos.data(), datos.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallo_so(errno);
    }
    datos.remove_prefix(static_cast<size_t>(n));
  }
  return exito();
}

Resultado<void> ArchivoNuevo::cerrar() {
  if (fd_ < 0) return exito();
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0 && errno != EINTR) return fallo_so(errno);
  return exito();
}

Resultado<void> ArchivoNuevo::confirmar() {
  HK_PROBAR(cerrar());
  if (!en_sitio_ && ::rename(ruta_.c_str(), destino_.c_str()) != 0) return fallo_so(errno);
  hecho_ = true;
  return exito();
}

}  // namespace hk
