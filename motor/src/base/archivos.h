// The one layer through which the program touches files: a guard for a file descriptor,
// writing a whole buffer, replacing a file so that a failure leaves the old one as it was
// (written beside it, synced to disk, renamed over it, its folder synced), and the guard of a
// C library file handle. Every step can be made to fail from a test.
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

// A new, unused name beside `destino` for the file that will replace it.
std::filesystem::path ruta_nueva_junto_a(const std::filesystem::path& destino);

// Moves the finished file `nueva` over `destino`: syncs `nueva`'s content (through `fd`, or by
// opening it again for reading when `fd` is -1 and it may be read), renames it and syncs the
// folder. On failure `nueva` is
// removed and `destino` is as it was. Failure: the operating system's message.
Resultado<void> poner_en_lugar(const std::filesystem::path& nueva, int fd, const std::filesystem::path& destino);

// Replaces `destino` by a file holding `contenido`, readable and writable as `modo` says:
// the content is written to a new file beside it, synced, renamed over it, and the folder
// synced. On failure `destino` is as it was and nothing is left beside it.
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
enum class PasoArchivo { abrir, escribir, sincronizar, renombrar, sincronizar_carpeta };
using InyectorFallos = int (*)(PasoArchivo);
void inyectar_fallos_archivo(InyectorFallos inyector);  // nullptr: no more failures

}  // namespace hk
