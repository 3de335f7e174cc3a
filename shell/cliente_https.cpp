/*
 * Prepares a libcurl handle for one https exchange, with optional extra certificate authorities
 * read from a PEM file. The certificates are loaded first and stay owned by the connection; a hook
 * then adds them to the TLS context's store when libcurl sets up the connection. A setting that is
 * refused ends the preparation with an error, so a caller gets a fully configured handle or none.
 */
#include "cliente_https.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <vector>

namespace hk {

namespace {

struct LiberaX509 {
  void operator()(X509* x) const { X509_free(x); }
};
struct LiberaBio {
  void operator()(BIO* b) const { BIO_free(b); }
};

// The static makes the global start run once, even with several threads calling; a failed start is
// remembered and reported to later callers too.
bool iniciar_curl() {
  static const bool listo = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return listo;
}

}  // namespace

struct ConexionHttps::Autoridades {
  std::vector<std::unique_ptr<X509, LiberaX509>> certificados;
};

// Defined here because delete needs the complete Autoridades, which the header only declares.
void ConexionHttps::LiberaAutoridades::operator()(Autoridades* a) const { delete a; }

namespace {

// Every certificate of a PEM file; none when the file cannot be read.
void leer_autoridades(const std::filesystem::path& ruta, std::vector<std::unique_ptr<X509, LiberaX509>>& r) {
  std::unique_ptr<BIO, LiberaBio> bio(BIO_new_file(ruta.c_str(), "r"));
  // An unreadable file leaves the list empty, which preparar reports as a failure.
  if (!bio) return;
  while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) r.emplace_back(x);
  ERR_clear_error();  // the end of the file shows as an error of the last read
}

// Adds the extra authorities to the store of the connection's TLS context, next to the system's.
CURLcode agregar_autoridades(CURL*, void* contexto_tls, void* datos) {
  // The same address that preparar passes through CURLOPT_SSL_CTX_DATA; both types must match, as
  // the cast checks nothing.
  auto* certificados = static_cast<const std::vector<std::unique_ptr<X509, LiberaX509>>*>(datos);
  X509_STORE* almacen = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(contexto_tls));
  // Any answer other than CURLE_OK makes libcurl give up the connection.
  if (!almacen) return CURLE_SSL_CERTPROBLEM;
  // The store takes its own reference to each certificate, so the list keeps its ownership and can
  // serve again.
  for (const auto& x : *certificados) {
    // A certificate the store already holds is no failure.
    if (X509_STORE_add_cert(almacen, x.get()) != 1) ERR_clear_error();
  }
  return CURLE_OK;
}

}  // namespace

bool es_https(std::string_view d) {
  constexpr std::string_view kEsquema = "https://";
  // Keeps the loop below from reading past the end of a short text.
  if (d.size() < kEsquema.size()) return false;
  for (size_t i = 0; i < kEsquema.size(); ++i) {
    char c = d[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kEsquema[i]) return false;
  }
  return true;
}

Fallo fallo_ajustes_https() { return fallo("Can't set up the connection: the HTTPS client refused its settings."); }

Resultado<ConexionHttps> ConexionHttps::preparar(const std::string& direccion,
                                                 const std::optional<std::filesystem::path>& autoridad_extra) {
  ConexionHttps x;
  x.autoridades_.reset(new Autoridades);
  if (autoridad_extra) {
    leer_autoridades(*autoridad_extra, x.autoridades_->certificados);
    if (x.autoridades_->certificados.empty())
      return fallo("Can't set up the connection: no certificate authority could be read from " +
                   autoridad_extra->string() + ".");
  }
  if (!iniciar_curl()) return fallo("Can't set up the connection: the HTTPS client could not start.");
  x.curl_.reset(curl_easy_init());
  if (!x.curl_) return fallo("Can't set up the connection: the HTTPS client could not start.");
  CURL* c = x.curl_.get();
  // The chain stops at the first refused setting. Redirects are off, but the redirect protocols
  // are limited as well, so that a caller who turns them on still stays on https. libcurl copies
  // the address text, so direccion need not outlive this call.
  bool ajustado = curl_easy_setopt(c, CURLOPT_URL, direccion.c_str()) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
                  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // Without an extra authority no hook is installed and the system's authorities stand alone.
  if (ajustado && !x.autoridades_->certificados.empty()) {
    ajustado = curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, agregar_autoridades) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &x.autoridades_->certificados) == CURLE_OK;
  }
  if (!ajustado) return fallo_ajustes_https();
  return x;
}

}  // namespace hk
