#include "exportar/archivo_nuevo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace hk {

namespace {

Fallo no_es_archivo() { return fallo("the target is not a regular file", TipoFallo::entrada); }
Fallo carpeta_cerrada() { return fallo("the folder does not allow new files", TipoFallo::entrada); }

}  // namespace

Resultado<ArchivoNuevo> ArchivoNuevo::crear(const std::filesystem::path& destino_pedido) {
  std::filesystem::path destino = destino_pedido;
  std::error_code ec;
  if (std::filesystem::is_symlink(destino, ec)) {
    auto real = std::filesystem::weakly_canonical(destino, ec);
    if (!ec) destino = real;
  }
  if (destino.filename().empty()) return fallo_so(EISDIR);

  struct stat st {};
  bool existe = ::stat(destino.c_str(), &st) == 0;
  if (existe && S_ISDIR(st.st_mode)) return fallo_so(EISDIR);
  // A device, a pipe or a socket holds no file: opening a pipe would wait for a reader.
  if (existe && !S_ISREG(st.st_mode)) return no_es_archivo();
  // The old file must be one this user may replace, as writing into it would require.
  if (existe && ::access(destino.c_str(), W_OK) != 0) return fallo_so(errno);

  auto nuevo = ArchivoEnEspera::crear(destino, 0666);
  if (!nuevo) {
    // A folder that takes no new file while its old file may be rewritten: writing in place
    // would lose the old content and the new one alike if the program were cut short.
    if (existe && (errno == EACCES || errno == EPERM)) return carpeta_cerrada();
    return nuevo.fallo();
  }
  if (existe) (void)::fchmod(nuevo->fd(), st.st_mode & 07777);
  return ArchivoNuevo(std::move(*nuevo));
}

Resultado<void> ArchivoNuevo::escribir(std::string_view datos) { return escribir_todo(archivo_.fd(), datos); }

Resultado<void> ArchivoNuevo::confirmar() { return archivo_.poner_en_lugar(); }

}  // namespace hk
