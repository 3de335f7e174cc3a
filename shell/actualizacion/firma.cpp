/*
 * Converts keys and signatures between bytes and text, and signs or checks a message fed in
 * pieces. Both key texts share one two-line form and one strict parser; the public one is wrapped
 * in base64 as well. Both key readers compare the id in the text with one computed from the public
 * key. Firmador keeps libsodium's running hash: the constructor feeds the prefix, agregar the
 * content, and a single firmar or verificar ends it.
 */
#include "actualizacion/firma.h"

#include <sodium.h>

#include <cstring>

namespace hk::actualizacion {

namespace {

constexpr std::string_view kCabeceraPublica = "halvenkit-data update key v1 id ";
constexpr std::string_view kCabeceraSecreta = "halvenkit-data secret key v1 id ";
constexpr std::string_view kDominio = "halvenkit-data update\n";

std::string hex(const unsigned char* b, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string r;
  r.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    r += d[b[i] >> 4];
    r += d[b[i] & 15];
  }
  return r;
}

bool de_hex(std::string_view t, unsigned char* b, size_t n) {
  if (t.size() != n * 2) return false;
  auto valor = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (size_t i = 0; i < n; ++i) {
    int a = valor(t[2 * i]), z = valor(t[2 * i + 1]);
    if (a < 0 || z < 0) return false;
    b[i] = static_cast<unsigned char>(a * 16 + z);
  }
  return true;
}

std::string base64(const unsigned char* b, size_t n) {
  // The encoded length counts a closing zero byte: 72 signature bytes ask for 97 characters, and
  // the strlen below cuts the result to 96.
  std::string r(sodium_base64_encoded_len(n, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(r.data(), r.size(), b, n, sodium_base64_VARIANT_ORIGINAL);
  r.resize(std::strlen(r.c_str()));
  return r;
}

// Decodes standard base64 into exactly `n` bytes.
bool de_base64(std::string_view t, unsigned char* b, size_t n) {
  size_t largo = 0;
  const char* fin = nullptr;
  if (sodium_base642bin(b, n, t.data(), t.size(), nullptr, &largo, &fin, sodium_base64_VARIANT_ORIGINAL) != 0)
    return false;
  // Given a place to store the end, libsodium stops at the first foreign character without
  // failing, so both the end and the byte count are checked here.
  return largo == n && fin == t.data() + t.size();
}

// Two lines: "{cabecera}{id hex}\n{clave hex}\n".
bool leer_lineas(std::string_view t, std::string_view cabecera, IdClave& id, unsigned char* clave, size_t n) {
  if (!t.starts_with(cabecera)) return false;
  t.remove_prefix(cabecera.size());
  auto salto = t.find('\n');
  if (salto == std::string_view::npos || !de_hex(t.substr(0, salto), id.data(), id.size())) return false;
  t.remove_prefix(salto + 1);
  // The last newline is optional: leer_clave_secreta trims its text first, while the decoded
  // public key still carries it.
  if (t.ends_with('\n')) t.remove_suffix(1);
  return de_hex(t, clave, n);
}

std::string_view recortar(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\n' || t.front() == '\r' || t.front() == '\t'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\r' || t.back() == '\t'))
    t.remove_suffix(1);
  return t;
}

}  // namespace

// Without the wipe the moved-from object would hold a second copy of the secret until its own
// destructor ran.
ClaveSecreta::ClaveSecreta(ClaveSecreta&& o) noexcept : publica(o.publica), bytes(o.bytes) {
  sodium_memzero(o.bytes.data(), o.bytes.size());
}

ClaveSecreta::~ClaveSecreta() { sodium_memzero(bytes.data(), bytes.size()); }

bool iniciar_sodio() {
  // sodium_init answers 1 when the library was already started, so only negative values are
  // failures. The static keeps the first answer for later calls.
  static const bool listo = sodium_init() >= 0;
  return listo;
}

IdClave id_de_clave(const std::array<unsigned char, kBytesClavePublica>& publica) {
  unsigned char resumen[crypto_generichash_BYTES];
  crypto_generichash(resumen, sizeof resumen, publica.data(), publica.size(), nullptr, 0);
  IdClave id;
  // Cut from a full 32-byte digest. Asking BLAKE2b for 8 bytes directly would give other ids,
  // because the length enters the hash.
  std::memcpy(id.data(), resumen, id.size());
  return id;
}

Resultado<ClaveSecreta> clave_nueva() {
  if (!iniciar_sodio()) return fallo("The signature library could not start.");
  ClaveSecreta c;
  if (crypto_sign_keypair(c.publica.bytes.data(), c.bytes.data()) != 0) return fallo("No key could be made.");
  c.publica.id = id_de_clave(c.publica.bytes);
  return c;
}

std::string texto_clave_publica(const ClavePublica& c) {
  std::string t =
      std::string(kCabeceraPublica) + hex(c.id.data(), c.id.size()) + "\n" + hex(c.bytes.data(), c.bytes.size()) + "\n";
  return base64(reinterpret_cast<const unsigned char*>(t.data()), t.size());
}

Resultado<ClavePublica> leer_clave_publica(std::string_view texto) {
  const Fallo malo = fallo("The update key is not a valid public key.");
  if (!iniciar_sodio()) return fallo("The signature library could not start.");
  texto = recortar(texto);
  // Header 32, id 16, newline, key 64 and newline make 114 bytes; base64 turns those 38 groups of
  // three into 38 * 4 = 152 characters without padding.
  if (texto.size() != 152) return malo;
  unsigned char plano[114];
  if (!de_base64(texto, plano, sizeof plano)) return malo;
  ClavePublica c;
  if (!leer_lineas(std::string_view(reinterpret_cast<const char*>(plano), sizeof plano), kCabeceraPublica, c.id,
                   c.bytes.data(), c.bytes.size()))
    return malo;
  if (c.id != id_de_clave(c.bytes)) return malo;
  return c;
}

std::string texto_clave_secreta(const ClaveSecreta& c) {
  return std::string(kCabeceraSecreta) + hex(c.publica.id.data(), c.publica.id.size()) + "\n" +
         hex(c.bytes.data(), c.bytes.size()) + "\n";
}

Resultado<ClaveSecreta> leer_clave_secreta(std::string_view texto) {
  if (!iniciar_sodio()) return fallo("The signature library could not start.");
  ClaveSecreta c;
  if (!leer_lineas(recortar(texto), kCabeceraSecreta, c.publica.id, c.bytes.data(), c.bytes.size()))
    return fallo("The file is not a secret key of this program.");
  // The second half of libsodium's secret key is the public key; it is copied out and its id
  // compared with the one on the first line.
  if (crypto_sign_ed25519_sk_to_pk(c.publica.bytes.data(), c.bytes.data()) != 0 ||
      id_de_clave(c.publica.bytes) != c.publica.id)
    return fallo("The secret key file is damaged.");
  return c;
}

std::string texto_firma(const Firma& f) {
  unsigned char b[kBytesIdClave + kBytesFirma];
  std::memcpy(b, f.id.data(), kBytesIdClave);
  std::memcpy(b + kBytesIdClave, f.bytes.data(), kBytesFirma);
  return base64(b, sizeof b);
}

Resultado<Firma> leer_firma(std::string_view texto) {
  if (!iniciar_sodio()) return fallo("The signature library could not start.");
  unsigned char b[kBytesIdClave + kBytesFirma];
  if (!de_base64(recortar(texto), b, sizeof b)) return fallo("The update package's signature is not readable.");
  Firma f;
  std::memcpy(f.id.data(), b, kBytesIdClave);
  std::memcpy(f.bytes.data(), b + kBytesIdClave, kBytesFirma);
  return f;
}

struct Firmador::Estado {
  crypto_sign_state s;
};

Firmador::Firmador(std::string_view version, std::string_view plataforma) : e_(std::make_unique<Estado>()) {
  iniciar_sodio();
  crypto_sign_init(&e_->s);
  // The newlines keep the fields apart: version "1.1" with platform "0x" and version "1.10" with
  // platform "x" would otherwise sign the same bytes. Signer and checker must pass identical
  // values.
  std::string inicio = std::string(kDominio) + std::string(version) + "\n" + std::string(plataforma) + "\n";
  agregar(inicio.data(), inicio.size());
}

Firmador::~Firmador() = default;

void Firmador::agregar(const void* datos, size_t n) {
  crypto_sign_update(&e_->s, static_cast<const unsigned char*>(datos), n);
}

Firma Firmador::firmar(const ClaveSecreta& clave) {
  Firma f;
  f.id = clave.publica.id;
  // This finishes the hash state, so the object can't take more data or serve a second signature
  // or check.
  crypto_sign_final_create(&e_->s, f.bytes.data(), nullptr, clave.bytes.data());
  return f;
}

bool Firmador::verificar(const Firma& firma, const ClavePublica& clave) {
  // A different id answers false before the hash is touched; the check below uses the hash up as
  // firmar does.
  if (firma.id != clave.id) return false;
  return crypto_sign_final_verify(&e_->s, const_cast<unsigned char*>(firma.bytes.data()), clave.bytes.data()) == 0;
}

}  // namespace hk::actualizacion
