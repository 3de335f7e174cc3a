/*
 * Reads memo texts by block number from a file whose size and block size abrir has taken
 * beforehand. leer turns the block into a byte position, then either reads a stated length or lets
 * leer_hasta_marca scan for the end byte, depending on the format. Positions and lengths are
 * checked against the size taken at opening, and a file that has since become shorter is caught as
 * a short read.
 */
#include "leer/dbase/memo_dbf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "leer/dbase/valores_dbf.h"

namespace hk::dbf {

Resultado<ArchivoMemo> ArchivoMemo::abrir(const std::string& ruta, TipoMemo tipo) {
  ArchivoMemo m;
  m.tipo_ = tipo;
  auto fd = abrir_archivo(ruta, O_RDONLY);
  if (!fd) return fd.fallo();
  m.fd_ = std::move(*fd);
  struct stat st {};
  if (::fstat(m.fd_.get(), &st) != 0) return fallo(error_so(errno));
  if (!S_ISREG(st.st_mode)) return fallo("the memo file is not a regular file");
  m.tamano_ = static_cast<uint64_t>(st.st_size);
  char cabecera[22] = {};
  // The bytes needed to reach the block size: it ends at byte 22 for DbaseIV and at byte 8 for
  // FoxPro. DbaseIII stores none that is read here and keeps the default of 512.
  const size_t necesario = tipo == TipoMemo::DbaseIV ? 22 : tipo == TipoMemo::FoxPro ? 8 : 4;
  if (m.tamano_ < necesario) return fallo("the memo file is too short to hold its header");
  HK_PROBAR(m.leer_en(0, necesario, cabecera));
  if (tipo == TipoMemo::DbaseIV) m.bloque_ = leer_u16(cabecera + 20);
  if (tipo == TipoMemo::FoxPro) m.bloque_ = leer_u16_be(cabecera + 6);
  // With a block size of 0 every memo would start at position 0, inside the header.
  if (m.bloque_ == 0) return fallo("the memo file gives a block size of 0");
  return m;
}

Resultado<void> ArchivoMemo::leer_en(uint64_t pos, size_t n, char* destino) const {
  auto leido = hk::leer_en(fd_.get(), pos, destino, n);
  if (!leido) return leido.fallo();
  if (*leido < n) return fallo("the memo file ends too early");
  return exito();
}

Resultado<void> ArchivoMemo::leer_hasta_marca(uint64_t pos, uint64_t bloque, std::string& destino) const {
  char trozo[4096];
  while (true) {
    if (pos >= tamano_) return fallo("the memo at block " + std::to_string(bloque) + " has no end marker");
    const auto n = static_cast<size_t>(std::min<uint64_t>(sizeof trozo, tamano_ - pos));
    HK_PROBAR(leer_en(pos, n, trozo));
    const void* marca = std::memchr(trozo, 0x1A, n);
    const size_t util = marca ? static_cast<size_t>(static_cast<const char*>(marca) - trozo) : n;
    // Checked before appending, so the text never grows past the limit. The end byte itself is not
    // copied.
    if (destino.size() + util > kMemoMaximo)
      return fallo("the memo at block " + std::to_string(bloque) + " is longer than the 256 MiB a cell may hold");
    destino.append(trozo, util);
    if (marca) return exito();
    pos += n;
  }
}

Resultado<void> ArchivoMemo::leer(uint64_t bloque, std::string& destino) const {
  destino.clear();
  if (bloque == 0) return exito();
  const uint64_t pos = bloque * bloque_;
  const std::string donde = "the memo at block " + std::to_string(bloque);
  if (pos >= tamano_) return fallo(donde + " lies past the end of the memo file");
  uint64_t inicio = pos;
  uint64_t largo = 0;
  if (tipo_ == TipoMemo::FoxPro) {
    if (tamano_ - pos < 8) return fallo(donde + " lies past the end of the memo file");
    char cab[8];
    HK_PROBAR(leer_en(pos, 8, cab));
    largo = leer_u32_be(cab + 4);
    inicio = pos + 8;
  } else if (tipo_ == TipoMemo::DbaseIV && tamano_ - pos >= 8) {
    char cab[8];
    HK_PROBAR(leer_en(pos, 8, cab));
    // Without this mark at its start the block carries no length, so it is read up to the end byte
    // as in DbaseIII.
    if (leer_u32(cab) != 0x0008FFFFu) return leer_hasta_marca(pos, bloque, destino);
    largo = leer_u32(cab + 4);
    if (largo < 8) return fallo(donde + " gives a length shorter than its own header");
    // The DbaseIV length counts its own 8-byte header, unlike FoxPro's: a stored 20 means 12 bytes
    // of text.
    largo -= 8;
    inicio = pos + 8;
  } else {
    return leer_hasta_marca(pos, bloque, destino);
  }
  // Both limits are tested before resize, so a damaged length cannot cause a huge allocation. The
  // subtraction cannot wrap, because inicio is at most tamano_.
  if (largo > tamano_ - inicio) return fallo(donde + " runs past the end of the memo file");
  if (largo > kMemoMaximo) return fallo(donde + " is longer than the 256 MiB a cell may hold");
  destino.resize(static_cast<size_t>(largo));
  return leer_en(inicio, static_cast<size_t>(largo), destino.data());
}

}  // namespace hk::dbf
