// Replacing a file only once its new content is complete: the content goes into a new file
// in the target's folder (an ArchivoEnEspera: no other process can take it, and it has no name
// where the file system allows it), which is synced and moved over the target at the end.
// Until then the old file stays as it was, and a failure leaves nothing beside it.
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
  // An existing target that is not a regular file (a folder, a device, a pipe) is refused, and
  // so is an existing file in a folder that takes no new file: it is never written in place.
  // Failure: the operating system's message, or (of kind `entrada`) "the target is not a
  // regular file" or "the folder does not allow new files".
  static Resultado<ArchivoNuevo> crear(const std::filesystem::path& destino);

  ArchivoNuevo(ArchivoNuevo&& o) noexcept = default;
  ArchivoNuevo& operator=(ArchivoNuevo&&) = delete;
  ArchivoNuevo(const ArchivoNuevo&) = delete;
  ~ArchivoNuevo() = default;

  // A path that opens the new file, for writers that open the file by its path themselves
  // (valid while this object lives).
  const std::filesystem::path& ruta() const { return archivo_.ruta(); }

  // Writes all of `datos`. Failure: the operating system's message.
  Resultado<void> escribir(std::string_view datos);
  // Syncs and closes the file and moves it over the target. Failure: the operating system's
  // message, and the new file is gone.
  Resultado<void> confirmar();

 private:
  explicit ArchivoNuevo(ArchivoEnEspera a) : archivo_(std::move(a)) {}
  ArchivoEnEspera archivo_;
};

}  // namespace hk
