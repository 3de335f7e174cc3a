// Certificates made at test time: a test certificate authority and the server certificates it
// issues, written as PEM files.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace hk::prueba {

// Keys come from OpenSSL's own allocator and are reference counted, so unique_ptr has to release
// them with EVP_PKEY_free instead of delete.
struct LiberaClave {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct LiberaCertificado {
  void operator()(X509* x) const { X509_free(x); }
};
using Clave = std::unique_ptr<EVP_PKEY, LiberaClave>;
using Certificado = std::unique_ptr<X509, LiberaCertificado>;

// Throws rather than using a gtest assertion, so a failure also stops helpers that return a value
// and constructors.
inline void exigir(bool ok, const char* que) {
  if (!ok) throw std::runtime_error(std::string("could not make the test certificate: ") + que);
}

inline Clave clave_nueva() {
  Clave k(EVP_EC_gen("P-256"));
  exigir(k != nullptr, "key");
  return k;
}

// The context tells OpenSSL where to read keys: "hash" digests the public key of `cert`, and
// "keyid" copies the identifier of `emisor`. Both must already be in place when this is called.
// X509_add_ext stores a copy, so the extension is freed here.
inline void agregar_extension(X509* cert, X509* emisor, int nid, const char* valor) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, emisor, cert, nullptr, nullptr, 0);
  X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
  exigir(e != nullptr, valor);
  exigir(X509_add_ext(cert, e, -1) == 1, valor);
  X509_EXTENSION_free(e);
}

// A certificate for `clave` named `nombre`, issued by `emisor` (itself when null) and signed with
// `firma`. `san` is a subjectAltName value such as "IP:127.0.0.1"; empty for an authority.
inline Certificado certificado(EVP_PKEY* clave, const std::string& nombre, X509* emisor, EVP_PKEY* firma,
                               const std::string& san) {
  // Gives the certificates of one process different serial numbers, since an issuer must not
  // repeat one.
  static long serie = 1;
  Certificado c(X509_new());
  exigir(c != nullptr, "certificate");
  X509* x = c.get();
  // The field counts from zero, so 2 means version 3, the one that allows extensions.
  exigir(X509_set_version(x, 2) == 1, "version");
  ASN1_INTEGER_set(X509_get_serialNumber(x), serie++);
  // Starting an hour ago keeps a small clock difference from making the certificate not yet valid;
  // it expires after a day.
  X509_gmtime_adj(X509_getm_notBefore(x), -3600);
  X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
  exigir(X509_set_pubkey(x, clave) == 1, "public key");
  X509_NAME* n = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(nombre.c_str()), -1, -1, 0);
  // For a self-signed certificate the issuer name is read from `x` itself, so the subject must be
  // filled in before this point.
  X509* firmante = emisor ? emisor : x;
  exigir(X509_set_issuer_name(x, X509_get_subject_name(firmante)) == 1, "issuer");
  agregar_extension(x, firmante, NID_subject_key_identifier, "hash");
  if (san.empty()) {
    agregar_extension(x, firmante, NID_basic_constraints, "critical,CA:TRUE");
    agregar_extension(x, firmante, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    agregar_extension(x, firmante, NID_authority_key_identifier, "keyid:always");
    agregar_extension(x, firmante, NID_basic_constraints, "critical,CA:FALSE");
    agregar_extension(x, firmante, NID_key_usage, "critical,digitalSignature");
    agregar_extension(x, firmante, NID_ext_key_usage, "serverAuth");
    agregar_extension(x, firmante, NID_subject_alt_name, san.c_str());
  }
  // Signing comes last because the signature covers all the fields above. X509_sign returns the
  // signature's length, hence the test for more than 0.
  exigir(X509_sign(x, firma, EVP_sha256()) > 0, "signature");
  return c;
}

inline void escribir_certificado(const std::string& ruta, X509* c) {
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new_file(ruta.c_str(), "w"), BIO_free);
  exigir(b && PEM_write_bio_X509(b.get(), c) == 1, "certificate file");
}

// With no cipher and no password the key is written unencrypted, so a server can load it without a
// passphrase.
inline void escribir_clave(const std::string& ruta, EVP_PKEY* k) {
  std::unique_ptr<BIO, decltype(&BIO_free)> b(BIO_new_file(ruta.c_str(), "w"), BIO_free);
  exigir(b && PEM_write_bio_PrivateKey(b.get(), k, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key file");
}

// A test certificate authority whose certificate lies in `carpeta`/`nombre`.pem.
class AutoridadDePrueba {
 public:
  // `carpeta` must already exist. The null issuer and the authority's own key make the certificate
  // self-signed.
  AutoridadDePrueba(const std::string& carpeta, const std::string& nombre) : carpeta_(carpeta), clave_(clave_nueva()) {
    cert_ = certificado(clave_.get(), "Halvenkit test authority " + nombre, nullptr, clave_.get(), "");
    ruta_ = carpeta + "/" + nombre + ".pem";
    escribir_certificado(ruta_, cert_.get());
  }
  const std::string& ruta() const { return ruta_; }

  // A server certificate for `san` and its key, written as `nombre`.pem and `nombre`.key.
  struct Emitido {
    // Paths of the two files, not their contents.
    std::string certificado, clave;
  };
  // `nombre` is both the common name and the file name, so repeating one, or using the authority's
  // own, overwrites the earlier file.
  Emitido emitir(const std::string& nombre, const std::string& san) const {
    Clave k = clave_nueva();
    Certificado c = certificado(k.get(), nombre, cert_.get(), clave_.get(), san);
    Emitido e{carpeta_ + "/" + nombre + ".pem", carpeta_ + "/" + nombre + ".key"};
    escribir_certificado(e.certificado, c.get());
    escribir_clave(e.clave, k.get());
    return e;
  }

 private:
  std::string carpeta_;
  Clave clave_;
  Certificado cert_;
  std::string ruta_;
};

}  // namespace hk::prueba
