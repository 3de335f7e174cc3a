/*
 * Runs HTTPS GET transfers through libcurl and hands the body to a callback piece by piece under a
 * byte cap. Both public functions share one routine: the one for short texts collects the body in
 * memory under a total time limit, the other streams it and ends only on a stall.
 */
#include "actualizacion/descarga.h"

#include <curl/curl.h>

#include <algorithm>

#include "cliente_https.h"

namespace hk::actualizacion {

namespace {

// State shared between the transfer and curl's write callback. The two flags record why the
// callback refused data, because curl reports the same write error for both.
struct Transferencia {
  const AlRecibir* recibir = nullptr;
  uint64_t tope = 0;
  uint64_t recibidos = 0;
  bool excedido = false;
  bool detenido = false;
};

// curl always passes 1 as the element size, so n is the byte count; returning anything other than
// n aborts the transfer.
size_t al_recibir(char* datos, size_t, size_t n, void* usuario) {
  auto* t = static_cast<Transferencia*>(usuario);
  // A piece that would cross the cap is refused whole: with a cap of 100 and 90 received, a piece
  // of 20 passes nothing on. This also covers bodies whose length was not announced, which curl's
  // own size limit cannot reject up front.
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

Resultado<void> transferir(const std::string& direccion, const AjustesRed& red, uint64_t tope, const AlRecibir& recibir,
                           bool limite_total) {
  if (!es_https(direccion)) return fallo("The update address doesn’t use HTTPS.");
  auto conexion = ConexionHttps::preparar(direccion, red.autoridad_extra);
  if (!conexion) return conexion.fallo();
  CURL* c = conexion->curl();
  // Kept at 1 or more because curl reads 0 as its default connect timeout and as no total limit.
  const long limite_ms = std::max<long>(1, static_cast<long>(red.limite.count()));
  Transferencia t;
  t.recibir = &recibir;
  t.tope = tope;
  bool ajustado =
      // Redirects are followed, to https addresses only.
      curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L) == CURLE_OK &&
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
  if (!ajustado) return fallo_ajustes_https();

  CURLcode r = curl_easy_perform(c);
  // The flags come before the curl codes, or these cases would be reported as an unreachable
  // service.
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
  // CURLOPT_FAILONERROR catches only statuses from 400 up, so a 204, for example, is turned away
  // here.
  long codigo = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo);
  if (codigo != 200) return fallo("The update service answered with status " + std::to_string(codigo) + ".");
  return exito();
}

}  // namespace

Resultado<std::string> leer_https(const std::string& direccion, const AjustesRed& red, uint64_t tope) {
  std::string cuerpo;
  AlRecibir juntar = [&](const char* d, size_t n) {
    cuerpo.append(d, n);
    return true;
  };
  // On failure the partly collected text is dropped and only the error is returned.
  HK_PROBAR(transferir(direccion, red, tope, juntar, true));
  return cuerpo;
}

Resultado<void> descargar_https(const std::string& direccion, const AjustesRed& red, uint64_t tope,
                                const AlRecibir& recibir) {
  return transferir(direccion, red, tope, recibir, false);
}

}  // namespace hk::actualizacion
