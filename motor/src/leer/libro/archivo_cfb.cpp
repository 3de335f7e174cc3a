/*
 * Opens a compound file and gives out its streams by name. ArchivoCfb::abrir goes from the header
 * to the sector allocation table, then the directory, then the list of root entries; each step
 * needs the one before. flujo looks a name up in that list and follows the stream's sector chain.
 * A large stream keeps only its sector list and is read on demand through FlujoCfb's buffer, while
 * a small one is copied into memory at once. The streams share the open ArchivoLectura, so they
 * stay readable after the ArchivoCfb is gone.
 */
#include "leer/libro/archivo_cfb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/error_so.h"
#include "leer/libro/celda_binaria.h"

namespace hk {

namespace {

constexpr uint32_t kFinCadena = 0xFFFFFFFE;
// Equal in value to kSinEntrada but used elsewhere: this one marks an unused slot in the sector
// lists, the other an absent link between directory entries.
constexpr uint32_t kLibre = 0xFFFFFFFF;
constexpr uint32_t kSinEntrada = 0xFFFFFFFF;
constexpr uint8_t kFirma[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kBufer = 64 * 1024;

char16_t bajo16(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// `b` is widened through unsigned char so that a byte from 0x80 up does not turn negative and
// become a different UTF-16 unit.
bool mismo_nombre(const std::u16string& a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (bajo16(a[i]) != bajo16(static_cast<char16_t>(static_cast<unsigned char>(b[i])))) return false;
  return true;
}

}  // namespace

Fallo cfb_danado(std::string_view detalle) {
  return fallo("The .xls workbook is damaged: " + std::string(detalle) + ".");
}

bool es_firma_cfb(const uint8_t* p, size_t n) {
  return n >= sizeof kFirma && std::memcmp(p, kFirma, sizeof kFirma) == 0;
}

// ---- ArchivoLectura ----

Resultado<std::shared_ptr<ArchivoLectura>> ArchivoLectura::abrir(const std::string& ruta) {
  auto fd = abrir_archivo(ruta, O_RDONLY);
  if (!fd) return fd.fallo();
  struct stat st {};
  if (::fstat(fd->get(), &st) != 0) return fallo_so(errno);
  // Opening a directory read-only can succeed, so it is turned away here with the system's own
  // error instead of failing at the first read.
  if (S_ISDIR(st.st_mode)) return fallo_so(EISDIR);
  return std::shared_ptr<ArchivoLectura>(new ArchivoLectura(std::move(*fd), static_cast<uint64_t>(st.st_size)));
}

bool ArchivoLectura::leer(uint64_t pos, void* destino, size_t n) const {
  // Subtracting from the size, rather than adding pos and n, keeps the test right when their sum
  // would overflow.
  if (pos > tamano_ || n > tamano_ - pos) return false;
  auto leido = leer_en(fd_.get(), pos, destino, n);
  return leido && *leido == n;
}

// ---- FlujoCfb ----

bool FlujoCfb::cargar(uint64_t pos) {
  // Reads from `pos` the run of consecutive sectors that follow one another in the file.
  uint64_t k = pos / tam_sector_;
  // leer calls this only with `pos` inside the stream, so the first sector exists and is taken
  // whatever follows it. With sectors 5, 6, 7, 20 of 512 bytes and pos 0, one read brings in 1536
  // bytes, and sector 20 waits for the next call.
  uint64_t desde = k;
  size_t tam = 0;
  while (k < sectores_.size() && tam < kBufer && (k == desde || sectores_[k] == sectores_[k - 1] + 1)) {
    tam += tam_sector_;
    ++k;
  }
  uint64_t base = desde * tam_sector_;
  // Trimming to the stream's end also lets a stream be read whose last sector is cut short in the
  // file after its data.
  if (base + tam > tamano_) tam = static_cast<size_t>(tamano_ - base);
  bufer_.resize(tam);
  // The header takes the place of one sector, hence the + 1: sector 5 of 512 bytes begins at byte
  // 3072.
  uint64_t en_archivo = (static_cast<uint64_t>(sectores_[desde]) + 1) * tam_sector_;
  if (!archivo_->leer(en_archivo, bufer_.data(), tam)) {
    // An empty buffer covers no position, so a later leer loads again instead of serving bytes of
    // the wrong place.
    bufer_.clear();
    return false;
  }
  bufer_pos_ = base;
  return true;
}

bool FlujoCfb::leer(uint64_t pos, uint8_t* destino, size_t n) {
  if (pos > tamano_ || n > tamano_ - pos) return false;
  // A mini stream is whole in memoria_, and the range check above bounds the copy. With neither
  // memory nor sectors the stream is empty and n can only be 0.
  if (!memoria_.empty() || sectores_.empty()) {
    if (n) std::memcpy(destino, memoria_.data() + pos, n);
    return true;
  }
  // Each turn copies what the buffer holds from `pos` on, so a request may span several loads.
  while (n > 0) {
    if (pos < bufer_pos_ || pos >= bufer_pos_ + bufer_.size()) {
      if (!cargar(pos)) return false;
    }
    size_t desde = static_cast<size_t>(pos - bufer_pos_);
    size_t k = std::min(n, bufer_.size() - desde);
    std::memcpy(destino, bufer_.data() + desde, k);
    destino += k;
    pos += k;
    n -= k;
  }
  return true;
}

// ---- ArchivoCfb ----

Resultado<void> ArchivoCfb::leer_sector(uint32_t sector, uint8_t* destino) const {
  if (sector >= sectores_archivo_) return cfb_danado("a sector lies past the end of the file");
  // Asks for the full sector, so a last sector cut short fails here although sectores_archivo_
  // counts it; cargar, which trims to the stream's size, can still read it.
  if (!archivo_->leer((static_cast<uint64_t>(sector) + 1) * tam_sector_, destino, tam_sector_))
    return cfb_danado("the file is cut short");
  return exito();
}

Resultado<std::vector<uint32_t>> ArchivoCfb::cadena(const std::vector<uint32_t>& tabla, uint32_t inicio,
                                                    uint64_t necesarios) const {
  std::vector<uint32_t> r;
  // One mark per table entry finds a loop at the first repeated sector. The walk stops once it has
  // `necesarios` sectors, so the chain beyond them is not checked, and with 0 `inicio` is not
  // looked at.
  std::vector<bool> visto(tabla.size(), false);
  uint32_t s = inicio;
  while (s != kFinCadena && r.size() < necesarios) {
    if (s >= tabla.size()) return cfb_danado("a sector chain points past the end of the file");
    if (visto[s]) return cfb_danado("a sector chain loops");
    visto[s] = true;
    r.push_back(s);
    s = tabla[s];
  }
  if (r.size() < necesarios) return cfb_danado("a stream is shorter than its stated size");
  return r;
}

Resultado<std::unique_ptr<ArchivoCfb>> ArchivoCfb::abrir(const std::string& ruta) {
  auto a = ArchivoLectura::abrir(ruta);
  if (!a.ok()) return a.fallo();
  std::unique_ptr<ArchivoCfb> cfb(new ArchivoCfb());
  cfb->archivo_ = *a;
  uint8_t cab[512];
  if (!cfb->archivo_->leer(0, cab, sizeof cab) || !es_firma_cfb(cab, sizeof cab))
    return fallo("The file is not an .xls workbook.");
  using binario::le16;
  using binario::le32;
  uint16_t desplazamiento = le16(cab + 30);
  if (desplazamiento != 9 && desplazamiento != 12) return cfb_danado("its sector size is invalid");
  // The shift gives sectors of 512 bytes (9) or 4096 (12).
  cfb->tam_sector_ = 1u << desplazamiento;
  uint16_t desp_mini = le16(cab + 32);
  // A mini sector must be smaller than a sector: as both are powers of two, it then never
  // straddles two sectors, and flujo can fetch it with one read.
  if (desp_mini < 2 || desp_mini >= desplazamiento) return cfb_danado("its mini sector size is invalid");
  cfb->tam_mini_ = 1u << desp_mini;
  uint32_t n_fat = le32(cab + 44);
  uint32_t inicio_dir = le32(cab + 48);
  cfb->corte_mini_ = le32(cab + 56);
  cfb->inicio_minifat_ = le32(cab + 60);
  cfb->sectores_minifat_ = le32(cab + 64);
  uint32_t inicio_difat = le32(cab + 68);
  uint32_t n_difat = le32(cab + 72);
  // The header's space is not counted as a sector, and the rest is rounded up: 1300 bytes with
  // 512-byte sectors leave 788, which make 2 sectors.
  uint64_t tam = cfb->archivo_->tamano();
  // A last sector cut short still counts: some writers leave out the end of the final sector.
  cfb->sectores_archivo_ =
      tam > cfb->tam_sector_ ? (tam - cfb->tam_sector_ + cfb->tam_sector_ - 1) / cfb->tam_sector_ : 0;
  const uint32_t por_sector = cfb->tam_sector_ / 4;
  // Checked before anything is sized by n_fat, so a false count in the header cannot ask for more
  // memory than the file's size warrants.
  if (n_fat > cfb->sectores_archivo_) return cfb_danado("its allocation table is larger than the file");

  // The sectors of the allocation table: 109 in the header, the rest in a chain of DIFAT sectors.
  std::vector<uint32_t> sectores_fat;
  for (int i = 0; i < 109 && sectores_fat.size() < n_fat; ++i) {
    uint32_t s = le32(cab + 76 + 4 * i);
    // In the header a free slot ends the list, whereas in the chained sectors below it is skipped.
    if (s == kLibre) break;
    sectores_fat.push_back(s);
  }
  std::vector<uint8_t> sec(cfb->tam_sector_);
  uint32_t d = inicio_difat;
  // Each of these sectors holds entries in all its slots but the last, which links to the next
  // sector: 127 entries for 512 bytes. The count of visited sectors stops a chain that loops.
  for (uint32_t vistos = 0; sectores_fat.size() < n_fat && d != kFinCadena && d != kLibre; ++vistos) {
    if (vistos >= n_difat || vistos > cfb->sectores_archivo_)
      return cfb_danado("its table of allocation sectors loops");
    HK_PROBAR(cfb->leer_sector(d, sec.data()));
    for (uint32_t i = 0; i + 1 < por_sector && sectores_fat.size() < n_fat; ++i) {
      uint32_t s = le32(sec.data() + 4 * i);
      if (s == kLibre) continue;
      sectores_fat.push_back(s);
    }
    d = le32(sec.data() + 4 * (por_sector - 1));
  }
  if (sectores_fat.size() < n_fat) return cfb_danado("its allocation table is incomplete");
  cfb->fat_.reserve(static_cast<size_t>(sectores_fat.size()) * por_sector);
  for (uint32_t s : sectores_fat) {
    HK_PROBAR(cfb->leer_sector(s, sec.data()));
    for (uint32_t i = 0; i < por_sector; ++i) cfb->fat_.push_back(le32(sec.data() + 4 * i));
  }
  // Entries that point past the file are kept: following them fails with a clear text.
  if (cfb->fat_.size() > cfb->sectores_archivo_) cfb->fat_.resize(cfb->sectores_archivo_);

  // Directory.
  std::vector<uint32_t> sect_dir;
  {
    // The directory has no stated size: follow its chain to the end.
    uint32_t s = inicio_dir;
    std::vector<bool> visto(cfb->fat_.size(), false);
    while (s != kFinCadena) {
      if (s >= cfb->fat_.size()) return cfb_danado("a sector chain points past the end of the file");
      if (visto[s]) return cfb_danado("a sector chain loops");
      visto[s] = true;
      sect_dir.push_back(s);
      s = cfb->fat_[s];
    }
  }
  for (uint32_t s : sect_dir) {
    HK_PROBAR(cfb->leer_sector(s, sec.data()));
    // Entries take 128 bytes, so a sector holds 4 or 32. All are kept, unused ones too, because
    // the links between entries are indexes into this list.
    for (uint32_t off = 0; off + 128 <= cfb->tam_sector_; off += 128) {
      const uint8_t* e = sec.data() + off;
      Entrada en;
      uint16_t largo = le16(e + 64);
      // The stated length is in bytes and includes the closing zero: 18 gives 8 units, as in
      // "Workbook". A length out of range leaves the name empty.
      size_t unidades = largo >= 2 && largo <= 64 ? largo / 2 - 1 : 0;
      for (size_t i = 0; i < unidades; ++i) en.nombre.push_back(static_cast<char16_t>(le16(e + 2 * i)));
      en.tipo = e[66];
      en.izquierda = le32(e + 68);
      en.derecha = le32(e + 72);
      en.hijo = le32(e + 76);
      en.inicio = le32(e + 116);
      en.tamano = le32(e + 120);
      // The high half of the size is used only with 4096-byte sectors; with 512 the size is the
      // low 32 bits alone.
      if (desplazamiento == 12) en.tamano |= static_cast<uint64_t>(le32(e + 124)) << 32;
      cfb->entradas_.push_back(std::move(en));
    }
  }
  // flujo relies on entry 0 being the root, since its chain holds the mini stream.
  if (cfb->entradas_.empty() || cfb->entradas_[0].tipo != 5) return cfb_danado("its directory has no root entry");

  // The entries directly inside the root storage: the tree under the root's child.
  std::vector<bool> visto(cfb->entradas_.size(), false);
  // An explicit stack keeps a deep or lopsided tree from exhausting the call stack. Only sibling
  // links are followed, not `hijo`, so streams inside nested storages are not found.
  std::vector<uint32_t> pila;
  if (cfb->entradas_[0].hijo != kSinEntrada) pila.push_back(cfb->entradas_[0].hijo);
  while (!pila.empty()) {
    uint32_t i = pila.back();
    pila.pop_back();
    // The range test must come before visto[i] and entradas_[i] are touched.
    if (i >= cfb->entradas_.size()) return cfb_danado("its directory points past its end");
    if (visto[i]) return cfb_danado("its directory loops");
    visto[i] = true;
    cfb->raiz_.push_back(i);
    const Entrada& en = cfb->entradas_[i];
    if (en.izquierda != kSinEntrada) pila.push_back(en.izquierda);
    if (en.derecha != kSinEntrada) pila.push_back(en.derecha);
  }
  return cfb;
}

const ArchivoCfb::Entrada* ArchivoCfb::buscar(std::string_view nombre) const {
  // Type 2 is a stream; a storage of the same name is passed over.
  for (uint32_t i : raiz_)
    if (entradas_[i].tipo == 2 && mismo_nombre(entradas_[i].nombre, nombre)) return &entradas_[i];
  return nullptr;
}

bool ArchivoCfb::tiene(std::string_view nombre) const { return buscar(nombre) != nullptr; }

Resultado<FlujoCfb> ArchivoCfb::flujo(std::string_view nombre) const {
  const Entrada* en = buscar(nombre);
  if (!en) return cfb_danado("the stream " + std::string(nombre) + " is missing");
  FlujoCfb f;
  f.archivo_ = archivo_;
  f.tam_sector_ = tam_sector_;
  f.tamano_ = en->tamano;
  // Bounds both the sector list and memoria_ by the file's size, and keeps the rounding up below
  // from overflowing.
  if (en->tamano > archivo_->tamano()) return cfb_danado("a stream is larger than the file");
  // The header's cutoff decides where the stream lives: from that size on its start is a sector of
  // the file, below it a mini sector.
  if (en->tamano >= corte_mini_) {
    auto c = cadena(fat_, en->inicio, (en->tamano + tam_sector_ - 1) / tam_sector_);
    if (!c.ok()) return c.fallo();
    f.sectores_ = std::move(*c);
    return f;
  }
  // A small stream lives in the mini stream, which is itself kept in the root entry's chain.
  const Entrada& raiz = entradas_[0];
  if (raiz.tamano > archivo_->tamano()) return cfb_danado("the mini stream is larger than the file");
  auto contenedor = cadena(fat_, raiz.inicio, (raiz.tamano + tam_sector_ - 1) / tam_sector_);
  if (!contenedor.ok()) return contenedor.fallo();
  if (sectores_minifat_ > fat_.size()) return cfb_danado("its mini allocation table is larger than the file");
  auto sect_minifat = cadena(fat_, inicio_minifat_, sectores_minifat_);
  if (!sect_minifat.ok()) return sect_minifat.fallo();
  std::vector<uint32_t> minifat;
  std::vector<uint8_t> sec(tam_sector_);
  for (uint32_t s : *sect_minifat) {
    HK_PROBAR(leer_sector(s, sec.data()));
    for (uint32_t i = 0; i < tam_sector_ / 4; ++i) minifat.push_back(binario::le32(sec.data() + 4 * i));
  }
  // The same walk over the mini table: the numbers it gives count mini sectors inside the root's
  // stream, not sectors of the file.
  auto minis = cadena(minifat, en->inicio, (en->tamano + tam_mini_ - 1) / tam_mini_);
  if (!minis.ok()) return minis.fallo();
  f.memoria_.resize(static_cast<size_t>(en->tamano));
  uint64_t hecho = 0;
  for (uint32_t m : *minis) {
    uint64_t pos = static_cast<uint64_t>(m) * tam_mini_;
    // This also keeps the index into `contenedor` in range, as that chain covers raiz.tamano
    // bytes.
    if (pos + tam_mini_ > raiz.tamano) return cfb_danado("a mini sector lies past the mini stream");
    // The last mini sector is taken in part: a stream of 100 bytes in mini sectors of 64 copies
    // 64, then 36.
    size_t k = static_cast<size_t>(std::min<uint64_t>(tam_mini_, en->tamano - hecho));
    // Mini sector 10 of 64 bytes is at 640 in the mini stream; with 512-byte sectors that is byte
    // 128 of the container's second sector.
    uint32_t s = (*contenedor)[static_cast<size_t>(pos / tam_sector_)];
    if (!archivo_->leer((static_cast<uint64_t>(s) + 1) * tam_sector_ + pos % tam_sector_, f.memoria_.data() + hecho, k))
      return cfb_danado("the file is cut short");
    hecho += k;
  }
  return f;
}

}  // namespace hk
