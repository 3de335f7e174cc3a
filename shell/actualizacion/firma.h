// Signatures of update packages: Ed25519 (libsodium), key and signature texts.
//
// A signature covers one signed message: the text "halvenkit-data update\n", the version, "\n",
// the platform, "\n", then every byte of the package. It is made over that message's SHA-512
// digest (Ed25519ph), so a package of any size is read once, piece by piece.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/resultado.h"

namespace hk::actualizacion {

inline constexpr size_t kBytesClavePublica = 32;
inline constexpr size_t kBytesClaveSecreta = 64;
inline constexpr size_t kBytesFirma = 64;
inline constexpr size_t kBytesIdClave = 8;

using IdClave = std::array<unsigned char, kBytesIdClave>;

struct ClavePublica {
  IdClave id{};
  std::array<unsigned char, kBytesClavePublica> bytes{};
};

// A secret key and its public half. The secret bytes are wiped when the value goes away.
class ClaveSecreta {
 public:
  ClaveSecreta() = default;
  ClaveSecreta(const ClaveSecreta&) = delete;
  ClaveSecreta& operator=(const ClaveSecreta&) = delete;
  ClaveSecreta(ClaveSecreta&& o) noexcept;
  ClaveSecreta& operator=(ClaveSecreta&&) = delete;
  ~ClaveSecreta();

  ClavePublica publica;
  std::array<unsigned char, kBytesClaveSecreta> bytes{};
};

struct Firma {
  IdClave id{};
  std::array<unsigned char, kBytesFirma> bytes{};
};

// Starts libsodium once; false when it cannot start.
bool iniciar_sodio();

// The key id: the first 8 bytes of the BLAKE2b digest of the public key.
IdClave id_de_clave(const std::array<unsigned char, kBytesClavePublica>& publica);

// A new key pair.
Resultado<ClaveSecreta> clave_nueva();

// The public key text: standard base64 of the 114-byte text
// "halvenkit-data update key v1 id {16 hex digits}\n{64 hex digits}\n" (152 characters).
std::string texto_clave_publica(const ClavePublica& c);
Resultado<ClavePublica> leer_clave_publica(std::string_view texto);

// The secret key file: "halvenkit-data secret key v1 id {16 hex}\n{128 hex}\n".
std::string texto_clave_secreta(const ClaveSecreta& c);
Resultado<ClaveSecreta> leer_clave_secreta(std::string_view texto);

// The signature text: standard base64 of the key id followed by the 64 signature bytes
// (96 characters).
std::string texto_firma(const Firma& f);
Resultado<Firma> leer_firma(std::string_view texto);

// A signed message fed piece by piece.
class Firmador {
 public:
  // Starts the message with the version and the platform.
  Firmador(std::string_view version, std::string_view plataforma);
  Firmador(const Firmador&) = delete;
  Firmador& operator=(const Firmador&) = delete;
  ~Firmador();
  void agregar(const void* datos, size_t n);
  Firma firmar(const ClaveSecreta& clave);
  // Whether `firma` was made by `clave` over the message as fed so far.
  bool verificar(const Firma& firma, const ClavePublica& clave);

 private:
  struct Estado;
  std::unique_ptr<Estado> e_;
};

}  // namespace hk::actualizacion
