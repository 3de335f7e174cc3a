#include "base/archivos.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "base/error_so.h"

namespace hk {

namespace {

std::atomic<InyectorFallos> inyector_activo{nullptr};
std::atomic<uint64_t> contador_nuevas{0};

// The error number a test injects into this step, or 0.
int inyectado(PasoArchivo paso) {
  InyectorFallos f = inyector_activo.load(std::memory_order_relaxed);
  return f ? f(paso) : 0;
}

}  // namespace

void inyectar_fallos_archivo(InyectorFallos inyector) { inyector_activo.store(inyector); }

Descriptor& Descriptor::operator=(Descriptor&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Resultado<void> Descriptor::cerrar() {
  int fd = fd_;
  fd_ = -1;
  // After EINTR the descriptor is closed already on Linux: closing it again could close
  // another thread's new file.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fallo_so(errno);
  return exito();
}

Resultado<Descriptor> abrir_archivo(const std::filesystem::path& ruta, int banderas, mode_t modo) {
  int fd = -1;
  int e = inyectado(PasoArchivo::abrir);
  if (!e) {
    fd = ::open(ruta.c_str(), banderas | O_CLOEXEC, modo);
    if (fd >= 0) return Descriptor(fd);
    e = errno;
  }
  Fallo f = fallo_so(e);
  errno = e;
  return f;
}

Resultado<void> escribir_todo(int fd, std::string_view datos) {
  if (int e = inyectado(PasoArchivo::escribir)) return fallo_so(e);
  while (!datos.empty()) {
    ssize_t n = ::write(fd, datos.data(), datos.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallo_so(errno);
    }
    datos.remove_prefix(static_cast<size_t>(n));
  }
  return exito();
}

Resultado<size_t> leer_en(int fd, uint64_t pos, void* destino, size_t n) {
  auto* d = static_cast<char*>(destino);
  size_t hecho = 0;
  while (hecho < n) {
    ssize_t r = ::pread(fd, d + hecho, n - hecho, static_cast<off_t>(pos + hecho));
    if (r < 0) {
      if (errno == EINTR) continue;
      return fallo_so(errno);
    }
    if (r == 0) break;
    hecho += static_cast<size_t>(r);
  }
  return hecho;
}

Resultado<void> sincronizar(int fd) {
  if (int e = inyectado(PasoArchivo::sincronizar)) return fallo_so(e);
  if (::fsync(fd) != 0) return fallo_so(errno);
  return exito();
}

Resultado<void> renombrar(const std::filesystem::path& de, const std::filesystem::path& a) {
  if (int e = inyectado(PasoArchivo::renombrar)) return fallo_so(e);
  if (::rename(de.c_str(), a.c_str()) != 0) return fallo_so(errno);
  return exito();
}

Resultado<void> sincronizar_carpeta(const std::filesystem::path& carpeta) {
  if (int e = inyectado(PasoArchivo::sincronizar_carpeta)) return fallo_so(e);
  auto c = carpeta.empty() ? std::filesystem::path(".") : carpeta;
  // A folder this user may write in but not read, or a file system that cannot sync a
  // folder, keeps the rename without this last step.
  int fd = ::open(c.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return exito();
  Descriptor d(fd);
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) return fallo_so(errno);
  return d.cerrar();
}

Resultado<ArchivoC> abrir_lectura_c(const std::filesystem::path& ruta) {
  if (int e = inyectado(PasoArchivo::abrir)) return fallo_so(e);
  std::FILE* f = std::fopen(ruta.c_str(), "rbe");
  if (!f) return fallo_so(errno);
  return ArchivoC(f);
}

std::filesystem::path ruta_nueva_junto_a(const std::filesystem::path& destino) {
  std::string nombre =
      ".halvenkit-" + std::to_string(::getpid()) + "-" + std::to_string(contador_nuevas.fetch_add(1) + 1) + ".part";
  return destino.parent_path() / nombre;
}

Resultado<void> poner_en_lugar(const std::filesystem::path& nueva, int fd, const std::filesystem::path& destino) {
  auto hecho = [&]() -> Resultado<void> {
    if (fd >= 0) {
      HK_PROBAR(sincronizar(fd));
    } else if (int d = ::open(nueva.c_str(), O_RDONLY | O_CLOEXEC); d >= 0) {
      // Written by its path and closed: synced through a new handle where the file may be
      // read (one whose permissions allow writing only is moved unsynced).
      Descriptor guarda(d);
      HK_PROBAR(sincronizar(d));
    }
    HK_PROBAR(renombrar(nueva, destino));
    return exito();
  }();
  if (!hecho) {
    ::unlink(nueva.c_str());
    return hecho;
  }
  // The rename is done: the new content is in place even if the folder cannot be synced.
  return sincronizar_carpeta(destino.parent_path());
}

Resultado<void> reemplazar_archivo(const std::filesystem::path& destino, std::string_view contenido, mode_t modo) {
  auto nueva = ruta_nueva_junto_a(destino);
  auto d = abrir_archivo(nueva, O_WRONLY | O_CREAT | O_EXCL, modo);
  if (!d) return d.fallo();
  auto escrito = escribir_todo(d->get(), contenido);
  if (escrito)
    escrito = poner_en_lugar(nueva, d->get(), destino);
  else
    ::unlink(nueva.c_str());
  auto cerrado = d->cerrar();
  if (!escrito) return escrito;
  return cerrado;
}

}  // namespace hk
