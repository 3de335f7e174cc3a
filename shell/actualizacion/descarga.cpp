#include "actualizacion/descarga.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace hk::actualizacion {

namespace {

struct LiberaCurl {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct LiberaX509 {
  void operator()(X509* x) const { X509_free(x); }
};
struct LiberaBio {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Autoridades = std::vector<std::unique_ptr<X509, LiberaX509>>;

bool iniciar_curl() {
  static const bool listo = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return listo;
}

Autoridades leer_autoridades(const std::filesystem::path& ruta) {
  Autoridades r;
  std::unique_ptr<BIO, LiberaBio> bio(BIO_new_file(ruta.c_str(), "r"));
  if (!bio) return r;
  while (X509* x = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) r.emplace_back(x);
  ERR_clear_error();
  return r;
}

CURLcode agregar_autoridades(CURL*, void* contexto_tls, void* datos) {
  auto* autoridades = static_cast<const Autoridades*>(datos);
  X509_STORE* almacen = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(contexto_tls));
  if (!almacen) return CURLE_SSL_CERTPROBLEM;
  for (const auto& x : *autoridades)
    if (X509_STORE_add_cert(almacen, x.get()) != 1) ERR_clear_error();
  return CURLE_OK;
}

struct Transferencia {
  const AlRecibir* recibir = nullptr;
  uint64_t tope = 0;
  uint64_t recibidos = 0;
  bool excedido = false;
  bool detenido = false;
};

size_t al_recibir(char* datos, size_t, size_t n, void* usuario) {
  auto* t = static_cast<Transferencia*>(usuario);
  if (t->recibidos + n > t->tope) {
    t->excedido = true;
    return 0;
  }
  t->recibidos += n;
  if (!(*t->recibir)(datos, n)) {
    t->detenido = true;
    return 0;
  }
  return n;
}

Resultado<void> transferir(const std::string& direccion, const AjustesRed& red, uint64_t tope,
                           const AlRecibir& recibir, bool limite_total) {
  if (!es_https(direccion)) return fallo("The update address doesn’t use HTTPS.");
  Autoridades autoridades;
  if (red.autoridad_extra) {
    autoridades = leer_autoridades(*red.autoridad_extra);
    if (autoridades.empty())
      return fallo("Can't set up the connection: no certificate authority could be read from " +
                   red.autoridad_extra->string() + ".");
  }
  if (!iniciar_curl()) return fallo("Can't set up the connection: the HTTPS client could not start.");
  std::unique_ptr<CURL, LiberaCurl> curl(curl_easy_init());
  if (!curl) return fallo("Can't set up the connection: the HTTPS client could not start.");
  CURL* c = curl.get();
  const long limite_ms = std::max<long>(1, static_cast<long>(red.limite.count()));
  Transferencia t;
  t.recibir = &recibir;
  t.tope = tope;
  bool ajustado =
      curl_easy_setopt(c, CURLOPT_URL, direccion.c_str()) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limite_ms) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(tope)) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, al_recibir) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &t) == CURLE_OK;
  if (ajustado && limite_total) ajustado = curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limite_ms) == CURLE_OK;
  if (ajustado && !limite_total) {
    // A long download has no total limit, but one that stalls for 30 seconds ends.
    ajustado = curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 30L) == CURLE_OK;
  }
  if (ajustado && !autoridades.empty()) {
    ajustado = curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, agregar_autoridades) == CURLE_OK &&
               curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &autoridades) == CURLE_OK;
  }
  if (!ajustado) return fallo("Can't set up the connection: the HTTPS client refused its settings.");

  CURLcode r = curl_easy_perform(c);
  if (t.excedido || r == CURLE_FILESIZE_EXCEEDED) return fallo("The download is larger than the update allows.");
  if (t.detenido) return fallo("The download was stopped.");
  if (r == CURLE_UNSUPPORTED_PROTOCOL) return fallo("The update address led to an address that doesn’t use HTTPS.");
  if (r == CURLE_HTTP_RETURNED_ERROR) {
    long codigo = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo);
    return fallo("The update service answered with status " + std::to_string(codigo) + ".");
  }
  if (r == CURLE_PARTIAL_FILE) return fallo("The download was cut short.");
  if (r != CURLE_OK) return fallo(std::string("Couldn’t reach the update service: ") + curl_easy_strerror(r) + ".");
  long codigo = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo);
  if (codigo != 200) return fallo("The update service answered with status " + std::to_string(codigo) + ".");
  return exito();
}

}  // namespace

bool es_https(std::string_view d) {
  constexpr std::string_view kEsquema = "https://";
  if (d.size() < kEsquema.size()) return false;
  for (size_t i = 0; i < kEsquema.size(); ++i) {
    char c = d[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kEsquema[i]) return false;
  }
  return true;
}

Resultado<std::string> leer_https(const std::string& direccion, const AjustesRed& red, uint64_t tope) {
  std::string cuerpo;
  AlRecibir juntar = [&](const char* d, size_t n) {
    cuerpo.append(d, n);
    return true;
  };
  HK_PROBAR(transferir(direccion, red, tope, juntar, true));
  return cuerpo;
}

Resultado<void> descargar_https(const std::string& direccion, const AjustesRed& red, uint64_t tope,
                                const AlRecibir& recibir) {
  return transferir(direccion, red, tope, recibir, false);
}

}  // namespace hk::actualizacion
