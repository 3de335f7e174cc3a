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

  a.ruta_ = ruta_nueva_junto_a(destino);
  auto nueva = abrir_archivo(a.ruta_, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (!nueva) {
    int error = errno;
    // A folder that takes no new file while its old file may be rewritten: only writing in
    // place can save there.
    if (!existe || (error != EACCES && error != EPERM)) return nueva.fallo();
    a.en_sitio_ = true;
    a.ruta_ = destino;
    auto viejo = abrir_archivo(destino, O_WRONLY | O_NONBLOCK);
    if (!viejo) return viejo.fallo();
    a.fd_ = std::move(*viejo);
    struct stat abierto {};
    if (::fstat(a.fd_.get(), &abierto) != 0) return fallo_so(errno);
    if (!S_ISREG(abierto.st_mode)) return fallo(kNoEsArchivo);
    if (::ftruncate(a.fd_.get(), 0) != 0) return fallo_so(errno);
    return a;
  }
  a.fd_ = std::move(*nueva);
  if (existe) (void)::fchmod(a.fd_.get(), st.st_mode & 07777);
  return a;
}

ArchivoNuevo::ArchivoNuevo(ArchivoNuevo&& o) noexcept
    : ruta_(std::move(o.ruta_)),
      destino_(std::move(o.destino_)),
      fd_(std::move(o.fd_)),
      en_sitio_(o.en_sitio_),
      hecho_(o.hecho_) {
  o.hecho_ = true;
}

ArchivoNuevo::~ArchivoNuevo() {
  fd_ = Descriptor();
  if (!hecho_ && !en_sitio_) ::unlink(ruta_.c_str());
}

Resultado<void> ArchivoNuevo::escribir(std::string_view datos) { return escribir_todo(fd_.get(), datos); }

Resultado<void> ArchivoNuevo::cerrar() { return fd_.cerrar(); }

Resultado<void> ArchivoNuevo::confirmar() {
  if (en_sitio_) {
    if (fd_) HK_PROBAR(sincronizar(fd_.get()));
    HK_PROBAR(cerrar());
    hecho_ = true;
    return exito();
  }
  // The new file goes on every road from here: moved over the target, or removed.
  hecho_ = true;
  auto puesto = poner_en_lugar(ruta_, fd_.get(), destino_);
  auto cerrado = cerrar();
  if (!puesto) return puesto;
  return cerrado;
}

}  // namespace hk
