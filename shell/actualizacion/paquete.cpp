/*
 * Builds update packages from a folder, and checks and installs them into a tree. Installing
 * validates the zip's list of entries, takes the tree's lock, recovers what an earlier attempt
 * left, and plans names and folders into a journal before any content is written. The files are
 * then extracted beside their targets and renamed over them, with the journal's state written
 * before each phase begins. The plan keeps one journal entry per package entry, in the same order,
 * and the final cleaning goes by its state to undo or finish.
 */
#include "actualizacion/paquete.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "actualizacion/diario_instalacion.h"
#include "base/archivos.h"
#include "base/error_so.h"

namespace hk::actualizacion {

namespace fs = std::filesystem;

namespace {

struct CierraZip {
  // zip_discard closes the archive without writing it, so an early return in empaquetar leaves no
  // half-built package.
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
  // Gives the descriptor up without closing it, so extraer can call close itself and see a late
  // write error; the destructor then does nothing.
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
  // libzip takes over the descriptor it opens and closes it with the archive, so it gets a copy
  // and the caller's stays open. The two share one read position, so the rewind moves the caller's
  // too.
  int copia = ::dup(fd);
  if (copia < 0) return fallo_so(errno);
  if (::lseek(copia, 0, SEEK_SET) < 0) {
    int e = errno;
    ::close(copia);
    return fallo_so(e);
  }
  int error = 0;
  zip_t* z = zip_fdopen(copia, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  // On failure libzip has not taken the copy, which must then be closed here.
  if (!z) {
    ::close(copia);
    return fallo("The update package is not a valid archive.");
  }
  return Zip(z);
}

// The package's files; it must hold `programa`.
Resultado<std::vector<Entrada>> leer_entradas(zip_t* z, std::string_view programa) {
  const zip_int64_t n = zip_get_num_entries(z, 0);
  if (n < 0 || static_cast<uint64_t>(n) > kTopeArchivosPaquete)
    return fallo("The update package holds too many files.");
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
    // Archives made on Unix keep the file mode in the upper 16 bits: 0x81ED0000 gives 0100755, a
    // plain executable file. For other systems 0 stands for an unknown mode, and such an entry is
    // installed as a plain file without execute bits.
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
  // O_EXCL refuses a name already taken, even by a link. A failure further down leaves a partial
  // file, which aplicar_diario removes because the journal already names it.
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
    // Stops as soon as the content passes the size the archive declared, the figure leer_entradas
    // counted against the total limit. Content that ends short is refused after the loop.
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

Resultado<void> sincronizar_carpetas_de(const fs::path& raiz, const std::vector<ArchivoDiario>& archivos) {
  std::set<fs::path> carpetas;
  for (const auto& a : archivos) carpetas.insert((raiz / a.destino).parent_path());
  for (const auto& c : carpetas) HK_PROBAR(sincronizar_carpeta(c));
  return exito();
}

// The journal of installing `entradas` into `raiz`, with nothing written yet: every target
// with its two other names, and the folders to create. Refuses a target that is a folder, a
// folder on the way that is not one, and the journal's own names.
Resultado<Diario> planear(const fs::path& raiz, const std::vector<Entrada>& entradas) {
  Diario d;
  std::set<std::string> carpetas_nuevas, destinos;
  // Collected before the main loop so that a package with both "lib" and "lib/x" is refused
  // whichever comes first.
  for (const auto& e : entradas) destinos.insert(e.ruta);
  const std::string marca = sufijo_aleatorio();
  for (const auto& e : entradas) {
    if (e.ruta == kRutaDiario || e.ruta == kRutaDiarioParte)
      return fallo("The update package holds a file with a bad path: " + e.ruta);
    const fs::path relativa(e.ruta);
    fs::path carpeta;
    for (const auto& parte : relativa.parent_path()) {
      carpeta /= parte;
      const std::string c = carpeta.generic_string();
      if (carpetas_nuevas.count(c)) continue;
      const fs::path actual = raiz / carpeta;
      if (destinos.count(c)) return fallo("Can't install into " + actual.string() + ": it is not a folder.");
      struct stat st;
      if (::lstat(actual.c_str(), &st) == 0) {
        // A link in the tree could lead the files out of it.
        if (!S_ISDIR(st.st_mode)) return fallo("Can't install into " + actual.string() + ": it is not a folder.");
        continue;
      }
      if (errno != ENOENT) return fallo_ruta("read", actual, errno);
      carpetas_nuevas.insert(c);
      // Walking each path from the top puts "share" before "share/a", the order mkdir needs and
      // aplicar_diario reverses.
      d.carpetas.push_back(c);
    }
    ArchivoDiario a;
    a.destino = e.ruta;
    const fs::path destino = raiz / relativa;
    const std::string nombre = relativa.filename().string();
    // With mark 0123456789ab the target "bin/x" gets "bin/.x.nuevo-0123456789ab". Being in the
    // target's own folder, the new file can be renamed over it in one step.
    a.nuevo = (relativa.parent_path() / ("." + nombre + ".nuevo-" + marca)).generic_string();
    a.respaldo = (relativa.parent_path() / ("." + nombre + ".viejo-" + marca)).generic_string();
    if (carpetas_nuevas.count(e.ruta)) return fallo("Can't install " + destino.string() + ": a folder has that name.");
    struct stat st;
    if (::lstat(destino.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return fallo("Can't install " + destino.string() + ": a folder has that name.");
      a.habia = true;
    } else if (errno != ENOENT) {
      return fallo_ruta("read", destino, errno);
    }
    d.archivos.push_back(std::move(a));
  }
  return d;
}

// The installation the journal `d` describes, from its first state to its commit point; `d`
// follows the state on the disk.
Resultado<void> reemplazar(zip_t* z, const std::vector<Entrada>& entradas, const fs::path& raiz, Diario& d,
                           const AlCambiar& al_cambiar) {
  auto avisar = [&] {
    if (al_cambiar) al_cambiar();
  };
  // The journal is on the disk before the first folder or file is made, so a stop at any later
  // point finds the names to clean up.
  HK_PROBAR(escribir_diario(raiz, d, al_cambiar));
  // 1. Every new file, complete, beside its target.
  for (const auto& c : d.carpetas) {
    const fs::path carpeta = raiz / c;
    if (::mkdir(carpeta.c_str(), 0755) != 0) return fallo_ruta("create", carpeta, errno);
    avisar();
  }
  for (size_t i = 0; i < entradas.size(); ++i) {
    HK_PROBAR(extraer(z, entradas[i], raiz / d.archivos[i].nuevo));
    avisar();
  }
  // The new names must be on the disk before the journal claims that all new files are complete.
  HK_PROBAR(sincronizar_carpetas_de(raiz, d.archivos));
  // The next state is written from a copy, and d changes only once the journal is on the disk. If
  // that write fails, the undo that follows works from the earlier state.
  Diario siguiente = d;
  siguiente.estado = EstadoDiario::reemplazando;
  HK_PROBAR(escribir_diario(raiz, siguiente, al_cambiar));
  d.estado = EstadoDiario::reemplazando;
  // 2. The replacements: the old file keeps a second name until the installation is done.
  for (const auto& a : d.archivos) {
    const fs::path destino = raiz / a.destino;
    if (a.habia) {
      // link adds a second name to the old file while the target keeps its own, so the target's
      // name is never missing; the rename below then swaps in the new file in one step.
      if (::link(destino.c_str(), (raiz / a.respaldo).c_str()) != 0) return fallo_ruta("replace", destino, errno);
      avisar();
    }
    if (::rename((raiz / a.nuevo).c_str(), destino.c_str()) != 0) return fallo_ruta("replace", destino, errno);
    avisar();
  }
  HK_PROBAR(sincronizar_carpetas_de(raiz, d.archivos));
  // 3. The commit point.
  siguiente.estado = EstadoDiario::confirmado;
  auto confirmado = escribir_diario(raiz, siguiente, al_cambiar);
  if (!confirmado) {
    // The new journal may have reached its name before the failure: then it stands.
    auto en_disco = leer_diario(raiz);
    // Only a journal read back as confirmed turns the failed write into success. Otherwise the
    // caller undoes everything while the old files still have their second names.
    if (!en_disco || !*en_disco || (*en_disco)->estado != EstadoDiario::confirmado) return confirmado;
  }
  d.estado = EstadoDiario::confirmado;
  return exito();
}

}  // namespace

bool ruta_de_paquete_valida(std::string_view ruta) {
  if (ruta.empty() || ruta.size() > 1024 || ruta.front() == '/') return false;
  size_t inicio = 0;
  // The index runs one past the end so that the last part is checked like the others. "a//b" and
  // "a/" each yield an empty part and are refused, as is "bin/../x" for its "..".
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
      // libzip owns the source only once the entry was added; until then it has to be freed here.
      zip_source_free(s);
      return fallo("Can't add " + relativa + " to the package.");
    }
    struct stat st;
    // Modes are reduced to two: a file with any execute bit gets 0100755, the rest 0100644, file
    // type included. Shifted by 16, this is what leer_entradas reads back.
    mode_t modo = ::stat(ruta.c_str(), &st) == 0 && (st.st_mode & 0111) ? 0100755 : 0100644;
    zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(modo) << 16);
  }
  // The source files are read during zip_close, so their read errors surface here too. After a
  // failure the archive is still open, and guarda discards it.
  if (zip_close(guarda.get()) != 0) {
    std::string m = zip_strerror(guarda.get());
    fs::remove(salida, ec);
    return fallo("Can't write " + salida.string() + ": " + m);
  }
  // zip_close has already freed the archive; letting guarda discard it would free it twice.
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

Resultado<void> instalar_paquete(int fd, const fs::path& raiz, std::string_view programa, const AlCambiar& al_cambiar) {
  // The list of entries is checked before the lock and before any change, so a package refused
  // here leaves the tree untouched.
  auto zip = abrir_zip(fd);
  if (!zip) return zip.fallo();
  auto entradas = leer_entradas(zip->get(), programa);
  if (!entradas) return entradas.fallo();

  auto cerrojo = CerrojoInstalacion::tomar(raiz);
  if (!cerrojo) return cerrojo.fallo();
  if (!*cerrojo) return fallo("Another update is being installed into this copy of Halvenkit Data.");
  // What an installation cut short left goes first.
  HK_PROBAR(recuperar_con_cerrojo(raiz, al_cambiar));
  // The plan must follow the recovery, because it reads from the tree which targets exist and
  // which folders are missing.
  auto diario = planear(raiz, *entradas);
  if (!diario) return diario.fallo();
  auto hecho = reemplazar(zip->get(), *entradas, raiz, *diario, al_cambiar);
  // Done or not, the journal puts the tree in order: the old files go, or come back. When
  // that fails the journal stays, and the next start tries again.
  ::unlink((raiz / kRutaDiarioParte).c_str());
  // diario carries the last state reemplazar reached: confirmado removes the old files, an earlier
  // one puts them back. The lock is still held here.
  auto aplicado = aplicar_diario(raiz, *diario, al_cambiar);
  if (!hecho) return hecho;
  // Past the commit point the new files are in place; what the clearing couldn't remove goes
  // at the next start.
  (void)aplicado;
  return exito();
}

}  // namespace hk::actualizacion
