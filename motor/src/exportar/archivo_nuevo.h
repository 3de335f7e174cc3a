// Replacing a file only once its new content is complete: the content goes into a new file
// in the target's folder, which is synced and moved over the target at the end. Until then the
// old file stays as it was, and a failure removes the new file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/archivos.h"
#include "base/error_so.h"
#include "base/resultado.h"

namespace hk {

class ArchivoNuevo {
 public:
  // Creates the new file beside `destino` (a symbolic link is followed to the file it names).
  // An existing target that is not a regular file (a folder, a device, a pipe) is refused; an
  // existing file in a folder that refuses new files is written in place.
  // Failure: the operating system's message, or "the target is not a regular file".
  static Resultado<ArchivoNuevo> crear(const std::filesystem::path& destino);

  ArchivoNuevo(ArchivoNuevo&& o) noexcept;
  ArchivoNuevo& operator=(ArchivoNuevo&&) = delete;
  ArchivoNuevo(const ArchivoNuevo&) = delete;
  ~ArchivoNuevo();

  // Where the content is written now.
  const std::filesystem::path& ruta() const { return ruta_; }

  // Writes all of `datos`. Failure: the operating system's message.
  Resultado<void> escribir(std::string_view datos);
  // Closes this program's handle, for writers that open the file by its path themselves.
  Resultado<void> cerrar();
  // Syncs and closes the file and moves it over the target. Failure: the operating system's
  // message, and the new file is removed.
  Resultado<void> confirmar();

 private:
  ArchivoNuevo() = default;
  std::filesystem::path ruta_;
  std::filesystem::path destino_;
  Descriptor fd_;
  bool en_sitio_ = false;
  bool hecho_ = false;
};

}  // namespace hk
