#include "actualizacion/paquete.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "base/error_so.h"

namespace hk::actualizacion {

namespace fs = std::filesystem;

namespace {

struct CierraZip {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct CierraArchivoZip {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Zip = std::unique_ptr<zip_t, CierraZip>;

// A file descriptor closed when it goes away.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int soltar() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

std::string sufijo_aleatorio() {
  unsigned char b[6] = {};
  if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) {
    static unsigned contador = 0;
    b[0] = static_cast<unsigned char>(++contador);
    b[1] = static_cast<unsigned char>(::getpid());
  }
  static const char* hex = "0123456789abcdef";
  std::string r;
  for (unsigned char c : b) {
    r += hex[c >> 4];
    r += hex[c & 15];
  }
  return r;
}

Fallo fallo_ruta(const std::string& que, const fs::path& ruta, int numero) {
  return fallo("Can't " + que + " " + ruta.string() + ": " + error_so(numero));
}

struct Entrada {
  std::string ruta;
  zip_uint64_t indice = 0;
  uint64_t tamano = 0;
  bool ejecutable = false;
};

Resultado<Zip> abrir_zip(int fd) {
  int copia = ::dup(fd);
  if (copia < 0) return fallo_so(errno);
  if (::lseek(copia, 0, SEEK_SET) < 0) {
    int e = errno;
    ::close(copia);
    return fallo_so(e);
  }
  int error = 0;
  zip_t* z = zip_fdopen(copia, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!z) {
    ::close(copia);
    return fallo("The update package is not a valid archive.");
  }
  return Zip(z);
}

// The package's files; it must hold `programa`.
Resultado<std::vector<Entrada>> leer_entradas(zip_t* z, std::string_view programa) {
  const zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0 || static_cast<uint64_t>(n) > kTopeArchivosPaquete) return fallo("The update package holds too many files.");
  std::vector<Entrada> r;
  std::set<std::string> vistas;
  uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(n); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      return fallo("The update package is not a valid archive.");
    std::string nombre = st.name;
    if (!nombre.empty() && nombre.back() == '/') continue;  // a folder
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    zip_file_get_external_attributes(z, i, 0, &sistema, &atributos);
    const mode_t modo = sistema == ZIP_OPSYS_UNIX ? static_cast<mode_t>(atributos >> 16) : 0;
    if (modo != 0 && !S_ISREG(modo)) return fallo("The update package holds something that is not a file: " + nombre);
    if (!ruta_de_paquete_valida(nombre)) return fallo("The update package holds a file with a bad path: " + nombre);
    if (!vistas.insert(nombre).second) return fallo("The update package holds a file twice: " + nombre);
    total += st.size;
    if (total > kTopeContenidoPaquete) return fallo("The update package's content is too large.");
    r.push_back({nombre, i, st.size, (modo & 0111) != 0});
  }
  bool con_programa = false;
  for (const auto& e : r) con_programa = con_programa || e.ruta == programa;
  if (!con_programa) return fallo("The update package doesn’t hold the program.");
  return r;
}

// Writes one entry into a new file `destino` (which must not exist).
Resultado<void> extraer(zip_t* z, const Entrada& e, const fs::path& destino) {
  Descriptor fd(::open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, e.ejecutable ? 0755 : 0644));
  if (fd.get() < 0) return fallo_ruta("create", destino, errno);
  std::unique_ptr<zip_file_t, CierraArchivoZip> f(zip_fopen_index(z, e.indice, 0));
  if (!f) return fallo("The update package is damaged: " + e.ruta);
  std::vector<char> b(1 << 16);
  uint64_t escritos = 0;
  while (true) {
    zip_int64_t n = zip_fread(f.get(), b.data(), b.size());
    if (n < 0) return fallo("The update package is damaged: " + e.ruta);
    if (n == 0) break;
    escritos += static_cast<uint64_t>(n);
    if (escritos > e.tamano) return fallo("The update package is damaged: " + e.ruta);
    const char* p = b.data();
    size_t resta = static_cast<size_t>(n);
    while (resta > 0) {
      ssize_t w = ::write(fd.get(), p, resta);
      if (w < 0) {
        if (errno == EINTR) continue;
        return fallo_ruta("write", destino, errno);
      }
      p += w;
      resta -= static_cast<size_t>(w);
    }
  }
  if (escritos != e.tamano) return fallo("The update package is damaged: " + e.ruta);
  // The mode asked for, whatever the process's file-creation mask took away.
  if (::fchmod(fd.get(), e.ejecutable ? 0755 : 0644) != 0) return fallo_ruta("set the mode of", destino, errno);
  if (::fsync(fd.get()) != 0) return fallo_ruta("write", destino, errno);
  if (::close(fd.soltar()) != 0) return fallo_ruta("write", destino, errno);
  return exito();
}

// One file of the installation: its target, the new file written beside it, and the old
// file's second name while the replacement runs.
struct Reemplazo {
  fs::path destino, nuevo, respaldo;
  bool habia = false;      // the target existed
  bool respaldado = false; // the old file has its second name
  bool hecho = false;      // the new file is at the target
};

// Everything an installation made, undone when it does not complete.
class Transaccion {
 public:
  ~Transaccion() {
    if (!confirmada_) deshacer();
  }
  std::vector<Reemplazo> archivos;
  std::vector<fs::path> carpetas;  // created, outermost first

  void confirmar() {
    confirmada_ = true;
    std::error_code ec;
    for (auto& r : archivos)
      if (r.respaldado) fs::remove(r.respaldo, ec);
  }

 private:
  void deshacer() {
    std::error_code ec;
    for (auto it = archivos.rbegin(); it != archivos.rend(); ++it) {
      Reemplazo& r = *it;
      if (r.hecho) {
        if (r.respaldado) {
          if (::rename(r.respaldo.c_str(), r.destino.c_str()) == 0) r.respaldado = false;
        } else {
          ::unlink(r.destino.c_str());
        }
      }
      if (r.respaldado) ::unlink(r.respaldo.c_str());
      if (!r.hecho) ::unlink(r.nuevo.c_str());
    }
    for (auto it = carpetas.rbegin(); it != carpetas.rend(); ++it) ::rmdir(it->c_str());
  }
  bool confirmada_ = false;
};

// Creates the missing folders of `carpeta` under `raiz`, noting each one made.
Resultado<void> crear_carpetas(const fs::path& raiz, const fs::path& relativa, Transaccion& t) {
  fs::path actual = raiz;
  for (const auto& parte : relativa) {
    actual /= parte;
    struct stat st;
    if (::lstat(actual.c_str(), &st) == 0) {
      // A link in the tree could lead the files out of it.
      if (!S_ISDIR(st.st_mode)) return fallo("Can't install into " + actual.string() + ": it is not a folder.");
      continue;
    }
    if (errno != ENOENT) return fallo_ruta("read", actual, errno);
    if (::mkdir(actual.c_str(), 0755) != 0) return fallo_ruta("create", actual, errno);
    t.carpetas.push_back(actual);
  }
  return exito();
}

}  // namespace

bool ruta_de_paquete_valida(std::string_view ruta) {
  if (ruta.empty() || ruta.size() > 1024 || ruta.front() == '/') return false;
  size_t inicio = 0;
  for (size_t i = 0; i <= ruta.size(); ++i) {
    if (i < ruta.size()) {
      char c = ruta[i];
      if (c == '\\' || c == '\0') return false;
      if (c != '/') continue;
    }
    std::string_view parte = ruta.substr(inicio, i - inicio);
    if (parte.empty() || parte == "." || parte == "..") return false;
    inicio = i + 1;
  }
  return true;
}

Resultado<void> empaquetar(const fs::path& carpeta, const fs::path& salida) {
  std::error_code ec;
  std::vector<std::pair<std::string, fs::path>> archivos;
  for (fs::recursive_directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    const fs::file_status st = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_directory(st)) continue;
    std::string relativa = fs::relative(it->path(), carpeta, ec).generic_string();
    if (ec) break;
    if (!fs::is_regular_file(st)) return fallo("Only plain files can go into a package: " + relativa);
    if (!ruta_de_paquete_valida(relativa)) return fallo("This path can't go into a package: " + relativa);
    archivos.emplace_back(relativa, it->path());
  }
  if (ec) return fallo("Can't read " + carpeta.string() + ": " + ec.message());
  if (archivos.empty()) return fallo("There is nothing to package in " + carpeta.string() + ".");
  std::sort(archivos.begin(), archivos.end());

  int error = 0;
  zip_t* z = zip_open(salida.c_str(), ZIP_CREATE | ZIP_EXCL, &error);
  if (!z) return fallo("Can't create " + salida.string() + " (it may exist already).");
  Zip guarda(z);
  for (const auto& [relativa, ruta] : archivos) {
    zip_source_t* s = zip_source_file(z, ruta.c_str(), 0, -1);
    if (!s) return fallo("Can't read " + ruta.string() + ".");
    zip_int64_t i = zip_file_add(z, relativa.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (i < 0) {
      zip_source_free(s);
      return fallo("Can't add " + relativa + " to the package.");
    }
    struct stat st;
    mode_t modo = ::stat(ruta.c_str(), &st) == 0 && (st.st_mode & 0111) ? 0100755 : 0100644;
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(modo) << 16);
  }
  if (zip_close(guarda.get()) != 0) {
    std::string m = zip_strerror(guarda.get());
    fs::remove(salida, ec);
    return fallo("Can't write " + salida.string() + ": " + m);
  }
  guarda.release();
  return exito();
}

Resultado<void> revisar_paquete(int fd, std::string_view programa) {
  auto zip = abrir_zip(fd);
  if (!zip) return zip.fallo();
  auto entradas = leer_entradas(zip->get(), programa);
  if (!entradas) return entradas.fallo();
  return exito();
}

Resultado<void> instalar_paquete(int fd, const fs::path& raiz, std::string_view programa) {
  auto zip = abrir_zip(fd);
  if (!zip) return zip.fallo();
  auto entradas = leer_entradas(zip->get(), programa);
  if (!entradas) return entradas.fallo();

  Transaccion t;
  const std::string marca = sufijo_aleatorio();
  // 1. Every new file, complete, beside its target.
  for (const auto& e : *entradas) {
    fs::path relativa(e.ruta);
    HK_PROBAR(crear_carpetas(raiz, relativa.parent_path(), t));
    Reemplazo r;
    r.destino = raiz / relativa;
    const std::string nombre = relativa.filename().string();
    r.nuevo = r.destino.parent_path() / ("." + nombre + ".nuevo-" + marca);
    r.respaldo = r.destino.parent_path() / ("." + nombre + ".viejo-" + marca);
    struct stat st;
    if (::lstat(r.destino.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return fallo("Can't install " + r.destino.string() + ": a folder has that name.");
      r.habia = true;
    } else if (errno != ENOENT) {
      return fallo_ruta("read", r.destino, errno);
    }
    t.archivos.push_back(r);
    HK_PROBAR(extraer(zip->get(), e, t.archivos.back().nuevo));
  }
  // 2. The replacements: the old file keeps a second name until every target is replaced.
  for (auto& r : t.archivos) {
    if (r.habia) {
      if (::link(r.destino.c_str(), r.respaldo.c_str()) != 0) return fallo_ruta("replace", r.destino, errno);
      r.respaldado = true;
    }
    if (::rename(r.nuevo.c_str(), r.destino.c_str()) != 0) return fallo_ruta("replace", r.destino, errno);
    r.hecho = true;
  }
  t.confirmar();
  // The new names reach the disk with their folders.
  std::set<std::string> carpetas;
  for (const auto& r : t.archivos) carpetas.insert(r.destino.parent_path().string());
  for (const auto& c : carpetas) {
    Descriptor carpeta(::open(c.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (carpeta.get() >= 0) ::fsync(carpeta.get());
  }
  return exito();
}

}  // namespace hk::actualizacion
