// The one layer through which the program touches files: a guard for a file descriptor,
// writing a whole buffer, replacing a file so that a failure leaves the old one as it was
// (written beside it where no other process can take it, synced to disk, moved over it, its
// folder synced), and the guard of a C library file handle. Every step can be made to fail
// from a test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/resultado.h"

namespace hk {

// Owns a file descriptor and closes it when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Descriptor& operator=(Descriptor&& o) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and answers whether the close succeeded (a late write error shows here).
  // Failure: the operating system's message.
  Resultado<void> cerrar();

 private:
  int fd_ = -1;
};

// Opens `ruta` with open(2)'s `banderas` (O_CLOEXEC is added) and `modo`.
// Failure: the operating system's message, and errno holds its number.
Resultado<Descriptor> abrir_archivo(const std::filesystem::path& ruta, int banderas, mode_t modo = 0);
// Writes all of `datos`, again after a signal or a short write. Failure: the operating system's message.
Resultado<void> escribir_todo(int fd, std::string_view datos);
// Reads up to `n` bytes at `pos` with pread, again after a signal or a short read; answers how
// many were read, fewer than `n` only where the file ends. Failure: the operating system's message.
Resultado<size_t> leer_en(int fd, uint64_t pos, void* destino, size_t n);
// Flushes the file's content to the disk. Failure: the operating system's message.
Resultado<void> sincronizar(int fd);
// Moves `de` over `a` in one step. Failure: the operating system's message.
Resultado<void> renombrar(const std::filesystem::path& de, const std::filesystem::path& a);
// Flushes a folder's entries (a rename in it) to the disk; a folder that cannot be opened for
// it, or a file system that cannot sync a folder, is left as it is. Failure: the operating
// system's message.
Resultado<void> sincronizar_carpeta(const std::filesystem::path& carpeta);

// The file that will replace `destino` while its content is written. It lies in the target's
// folder, so that it can take the target's name in one step, and no other process can take
// it: where the file system allows it, it has no name at all until it is complete (O_TMPFILE),
// so a program cut short leaves nothing behind; elsewhere it has a random name drawn until
// one is free (O_EXCL), removed on every road that does not put it in place.
class ArchivoEnEspera {
 public:
  // Creates the file, readable and writable as `modo` says (less the umask).
  // Failure: the operating system's message, and errno holds its number.
  static Resultado<ArchivoEnEspera> crear(const std::filesystem::path& destino, mode_t modo);

  ArchivoEnEspera(ArchivoEnEspera&& o) noexcept;
  ArchivoEnEspera& operator=(ArchivoEnEspera&&) = delete;
  ArchivoEnEspera(const ArchivoEnEspera&) = delete;
  ~ArchivoEnEspera();

  int fd() const { return fd_.get(); }
  // A path that opens this same file again, for writers that open their file by its path:
  // /proc/self/fd/N of the file without a name, or the random name.
  const std::filesystem::path& ruta() const { return ruta_; }

  // Syncs the content, gives the file the target's name in one step (linked in under it when
  // there is no target yet, else linked in under a random name and renamed over it), closes
  // it and syncs the folder. On failure before the rename the target is as it was and nothing
  // is left beside it. Failure: the operating system's message.
  Resultado<void> poner_en_lugar();

 private:
  ArchivoEnEspera() = default;
  // Gives the file without a name the random name `ruta_`.
  Resultado<void> nombrar();

  Descriptor fd_;
  std::filesystem::path destino_;
  std::filesystem::path carpeta_;
  std::filesystem::path ruta_;
  bool sin_nombre_ = false;
  bool con_nombre_ = false;  // `ruta_` names this file and goes unless it is put in place
};

// Replaces `destino` by a file holding `contenido`, readable and writable as `modo` says:
// the content is written to an ArchivoEnEspera, synced, put in place, and the folder synced.
// On failure `destino` is as it was and nothing is left beside it.
// Failure: the operating system's message.
Resultado<void> reemplazar_archivo(const std::filesystem::path& destino, std::string_view contenido, mode_t modo);

struct CerrarArchivoC {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// A C library file handle, closed when it goes.
using ArchivoC = std::unique_ptr<std::FILE, CerrarArchivoC>;
// Opens `ruta` for reading through the C library, closed on exec.
// Failure: the operating system's message.
Resultado<ArchivoC> abrir_lectura_c(const std::filesystem::path& ruta);

// The test seam of this layer: while an injector is set, every step asks it first, and a
// step for which it answers an error number fails with that number, doing nothing.
// `sin_nombre` is asked before a file without a name is made: an answer that the file system
// does not support it (EOPNOTSUPP) takes the road of the random name.
enum class PasoArchivo { abrir, sin_nombre, escribir, sincronizar, enlazar, renombrar, sincronizar_carpeta };
using InyectorFallos = int (*)(PasoArchivo);
void inyectar_fallos_archivo(InyectorFallos inyector);  // nullptr: no more failures

}  // namespace hk
