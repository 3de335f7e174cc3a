#include "base/archivos.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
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

namespace {

// A name no other file of the folder is likely to have: 96 random bits.
std::string nombre_al_azar() {
  unsigned char b[12];
  size_t hecho = 0;
  while (hecho < sizeof b) {
    ssize_t n = ::getrandom(b + hecho, sizeof b - hecho, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    hecho += static_cast<size_t>(n);
  }
  if (hecho < sizeof b) {
    // No random source: the process, the clock and a counter; a name in use is drawn again.
    uint64_t x = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(::time(nullptr)) ^
                 (contador_nuevas.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    for (size_t i = 0; i < sizeof b; ++i, x = x * 6364136223846793005ull + 1442695040888963407ull)
      b[i] = static_cast<unsigned char>(x >> 56);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string r = ".halvenkit-";
  for (unsigned char c : b) {
    r += kHex[c >> 4];
    r += kHex[c & 15];
  }
  return r + ".part";
}

// How many random names are drawn before a folder is taken to refuse them all.
constexpr int kIntentosNombre = 64;

// The file system (or the kernel) makes no file without a name: take the named road.
bool sin_nombre_no_soportado(int e) { return e == EOPNOTSUPP || e == EISDIR || e == EINVAL; }

std::string ruta_de_descriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Links the open file `fd` in under `a`. Failure: the operating system's message, and errno
// holds its number.
Resultado<void> enlazar(int fd, const std::filesystem::path& a) {
  int e = inyectado(PasoArchivo::enlazar);
  if (!e) {
    if (::linkat(AT_FDCWD, ruta_de_descriptor(fd).c_str(), AT_FDCWD, a.c_str(), AT_SYMLINK_FOLLOW) == 0) return exito();
    e = errno;
  }
  Fallo f = fallo_so(e);
  errno = e;
  return f;
}

}  // namespace

Resultado<ArchivoEnEspera> ArchivoEnEspera::crear(const std::filesystem::path& destino, mode_t modo) {
  ArchivoEnEspera a;
  a.destino_ = destino;
  a.carpeta_ = destino.parent_path().empty() ? std::filesystem::path(".") : destino.parent_path();

  int e = inyectado(PasoArchivo::sin_nombre);
  if (!e) {
    auto d = abrir_archivo(a.carpeta_, O_TMPFILE | O_WRONLY, modo);
    // The file is linked in later through /proc/self/fd: without /proc it takes a name now.
    if (d && ::access(ruta_de_descriptor(d->get()).c_str(), F_OK) == 0) {
      a.fd_ = std::move(*d);
      a.ruta_ = ruta_de_descriptor(a.fd_.get());
      a.sin_nombre_ = true;
      return a;
    }
    e = d ? EOPNOTSUPP : errno;
  }
  if (!sin_nombre_no_soportado(e)) {
    Fallo f = fallo_so(e);
    errno = e;
    return f;
  }
  for (int i = 0; i < kIntentosNombre; ++i) {
    a.ruta_ = a.carpeta_ / nombre_al_azar();
    auto d = abrir_archivo(a.ruta_, O_WRONLY | O_CREAT | O_EXCL, modo);
    if (d) {
      a.fd_ = std::move(*d);
      a.con_nombre_ = true;
      return a;
    }
    if (errno != EEXIST) return d.fallo();
  }
  errno = EEXIST;
  return fallo_so(EEXIST);
}

ArchivoEnEspera::ArchivoEnEspera(ArchivoEnEspera&& o) noexcept
    : fd_(std::move(o.fd_)),
      destino_(std::move(o.destino_)),
      carpeta_(std::move(o.carpeta_)),
      ruta_(std::move(o.ruta_)),
      sin_nombre_(o.sin_nombre_),
      con_nombre_(o.con_nombre_) {
  o.con_nombre_ = false;
}

ArchivoEnEspera::~ArchivoEnEspera() {
  fd_ = Descriptor();
  if (con_nombre_) ::unlink(ruta_.c_str());
}

Resultado<void> ArchivoEnEspera::nombrar() {
  for (int i = 0; i < kIntentosNombre; ++i) {
    auto nombre = carpeta_ / nombre_al_azar();
    auto r = enlazar(fd_.get(), nombre);
    if (r) {
      ruta_ = std::move(nombre);
      con_nombre_ = true;
      return exito();
    }
    if (errno != EEXIST) return r;
  }
  return fallo_so(EEXIST);
}

Resultado<void> ArchivoEnEspera::poner_en_lugar() {
  auto hecho = [&]() -> Resultado<void> {
    HK_PROBAR(sincronizar(fd_.get()));
    if (sin_nombre_) {
      // A new target takes the file in one step; an old one is replaced by a rename, which
      // needs a name to move.
      auto directo = enlazar(fd_.get(), destino_);
      if (directo) return exito();
      if (errno != EEXIST) return directo;
      HK_PROBAR(nombrar());
    }
    HK_PROBAR(renombrar(ruta_, destino_));
    return exito();
  }();
  if (!hecho) {
    fd_ = Descriptor();
    if (con_nombre_) ::unlink(ruta_.c_str());
    con_nombre_ = false;
    return hecho;
  }
  con_nombre_ = false;
  auto cerrado = fd_.cerrar();
  // The rename is done: the new content is in place even if the folder cannot be synced.
  HK_PROBAR(sincronizar_carpeta(carpeta_));
  return cerrado;
}

Resultado<void> reemplazar_archivo(const std::filesystem::path& destino, std::string_view contenido, mode_t modo) {
  auto a = ArchivoEnEspera::crear(destino, modo);
  if (!a) return a.fallo();
  HK_PROBAR(escribir_todo(a->fd(), contenido));
  return a->poner_en_lugar();
}

}  // namespace hk
