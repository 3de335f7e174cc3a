/*
 * Inflates one zip entry by feeding its raw bytes, fetched through libzip, to ISA-L and checking
 * the running size and CRC-32 against the directory's values. `abrir` returns null for entries it
 * cannot take, and `leer` returns nothing on a fault, with `entregados()` telling how far the good
 * bytes went. The switch and the two counters are shared by the whole process and are atomic, so
 * entries may be read on several threads.
 */
#include "leer/libro/inflar_rapido.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <limits>

namespace hk {

namespace {

// Raw bytes read from the package at a time.
constexpr size_t kCrudo = 256 << 10;

std::atomic<bool> g_rapido{true};
std::atomic<size_t> g_infladas{0};
std::atomic<size_t> g_seguidas{0};

}  // namespace

void fijar_inflado_rapido(bool si) { g_rapido = si; }
size_t entradas_infladas_rapido() { return g_infladas; }
size_t entradas_seguidas_por_libzip() { return g_seguidas; }
void contar_seguida_por_libzip() { ++g_seguidas; }

InflarRapido::~InflarRapido() = default;

std::unique_ptr<InflarRapido> InflarRapido::abrir(zip_t* z, uint64_t entrada) {
  if (!g_rapido) return nullptr;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(z, entrada, 0, &st) != 0) return nullptr;
  // Size and CRC-32 must be stated because reading with ZIP_FL_COMPRESSED bypasses libzip's own
  // check of the inflated data.
  const auto necesarios =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & necesarios) != necesarios || st.comp_method != ZIP_CM_DEFLATE || st.encryption_method != ZIP_EM_NONE)
    return nullptr;
  std::unique_ptr<InflarRapido> r(new InflarRapido());
  r->crudo_.reset(zip_fopen_index(z, entrada, ZIP_FL_COMPRESSED));
  if (!r->crudo_) return nullptr;
  r->estado_ = std::make_unique<inflate_state>();
  isal_inflate_init(r->estado_.get());
  r->estado_->crc_flag = ISAL_DEFLATE;  // raw deflate; the CRC-32 is kept here
  r->entrada_.resize(kCrudo);
  r->tamano_ = st.size;
  r->crc_esperado_ = st.crc;
  return r;
}

bool InflarRapido::rellenar() {
  zip_int64_t n = zip_fread(crudo_.get(), entrada_.data(), entrada_.size());
  if (n < 0) return false;
  if (n == 0) sin_mas_crudo_ = true;
  estado_->next_in = entrada_.data();
  estado_->avail_in = static_cast<uint32_t>(n);
  return true;
}

std::optional<size_t> InflarRapido::leer(char* destino, size_t n) {
  if (acabado_ || n == 0) return size_t{0};
  // ISA-L counts output in 32 bits, so a larger request is cut and simply gets fewer bytes.
  n = std::min<size_t>(n, std::numeric_limits<uint32_t>::max());
  inflate_state& s = *estado_;
  for (;;) {
    if (s.avail_in == 0 && !sin_mas_crudo_ && !rellenar()) return std::nullopt;
    s.next_out = reinterpret_cast<uint8_t*>(destino);
    s.avail_out = static_cast<uint32_t>(n);
    if (isal_inflate(&s) < 0) return std::nullopt;
    const size_t dados = n - s.avail_out;
    const bool fin = s.block_state == ISAL_BLOCK_FINISH;
    // Bytes that fail a check are not handed on, so they are not counted either.
    const uint64_t total = entregados_ + dados;
    // With 100 bytes stated and 90 handed on, 20 more would make 110: the call fails and
    // `entregados_` stays at 90, where libzip can take over.
    if (total > tamano_) return std::nullopt;
    const auto crc = static_cast<uint32_t>(crc32_z(crc_, reinterpret_cast<const unsigned char*>(destino), dados));
    if (fin && (total != tamano_ || crc != crc_esperado_)) return std::nullopt;
    crc_ = crc;
    entregados_ = total;
    // The last bytes go out first; a later call that produces none reports the end, which also
    // counts the entry just once.
    if (dados > 0) return dados;
    if (fin) {
      acabado_ = true;
      ++g_infladas;
      return size_t{0};
    }
    // The raw bytes ran out before the deflate stream ended.
    if (s.avail_in == 0 && sin_mas_crudo_) return std::nullopt;
  }
}

}  // namespace hk
