#include "soporte.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "cliente_https.h"
#include "entrada_json.h"
#include "json_registros.h"

namespace hk {

namespace {

// Answers from the service nested deeper than this are not read: writing them back would
// recurse once per level.
constexpr size_t kAnidamientoMaximo = 512;

struct LiberaLista {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What came back: the status once the final answer's header block is complete, and the body
// as long as it fits under the cap (a longer one stops the transfer).
struct Recibido {
  CURL* curl = nullptr;
  long estado = 0;
  std::string cuerpo;
};

size_t recibir_cuerpo(char* datos, size_t, size_t n, void* usuario) {
  auto* r = static_cast<Recibido*>(usuario);
  if (r->cuerpo.size() + n > kTopeRespuestaSoporte) return 0;  // stops the transfer
  r->cuerpo.append(datos, n);
  return n;
}

size_t recibir_cabecera(char* datos, size_t, size_t n, void* usuario) {
  auto* r = static_cast<Recibido*>(usuario);
  std::string_view linea(datos, n);
  if (linea == "\r\n" || linea == "\n") {
    long codigo = 0;
    curl_easy_getinfo(r->curl, CURLINFO_RESPONSE_CODE, &codigo);
    if (codigo >= 200) r->estado = codigo;  // 1xx answers come before the final one
  }
  return n;
}

// The body as one JSON value; null when it cannot be read or is not JSON.
json valor_de_cuerpo(const Recibido& r) {
  if (profundidad_json(r.cuerpo, kAnidamientoMaximo) > kAnidamientoMaximo) return nullptr;
  json v = json::parse(r.cuerpo, nullptr, false);
  if (v.is_discarded()) return nullptr;
  return v;
}

}  // namespace

std::string mensaje_sin_conexion() {
  return std::string("Couldn’t reach Corvessa Support. Check your internet connection, or email ") + kCorreoSoporte +
         ".";
}

std::string mensaje_ticket_rechazado() {
  return std::string("Support couldn’t take the ticket. Please email ") + kCorreoSoporte + ".";
}

Resultado<json> enviar_ticket(const json& ticket, const AjustesSoporte& ajustes) {
  // Only https: any other address is never contacted.
  if (!es_https(ajustes.base)) return fallo(mensaje_sin_conexion());
  std::string base = ajustes.base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string direccion = base + "/soporte";

  // A plain JSON value keeps its objects as maps ordered by key, at every depth.
  const std::string cuerpo = json_compacto(json(nlohmann::json(ticket)));

  auto conexion = ConexionHttps::preparar(direccion, ajustes.autoridad_extra);
  if (!conexion) return conexion.fallo();
  std::unique_ptr<curl_slist, LiberaLista> cabeceras(curl_slist_append(nullptr, "Content-Type: application/json"));
  // No "Expect: 100-continue" pause before the body. Appending keeps the list's head.
  if (!cabeceras || !curl_slist_append(cabeceras.get(), "Expect:"))
    return fallo("Can't set up the connection: out of memory.");

  // A limit of zero would mean none to the client: the shortest one is a millisecond.
  const long limite_ms = std::max<long>(1, static_cast<long>(ajustes.limite.count()));
  CURL* c = conexion->curl();
  Recibido recibido;
  recibido.curl = c;
  // No redirect is followed: a 3xx is an answer like any other.
  bool ajustado =
      curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limite_ms) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_POST, 1L) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo.data()) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(cuerpo.size())) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras.get()) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recibir_cuerpo) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &recibido) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, recibir_cabecera) == CURLE_OK &&
      curl_easy_setopt(c, CURLOPT_HEADERDATA, &recibido) == CURLE_OK;
  if (!ajustado) return fallo_ajustes_https();

  CURLcode enviado = curl_easy_perform(c);
  // No answer at all, or one cut before its header block ended: the service was not reached.
  if (recibido.estado == 0) return fallo(mensaje_sin_conexion());
  // After that, a body that could not be read in full (over the cap, cut, or late) counts as
  // no JSON.
  json valor = enviado == CURLE_OK ? valor_de_cuerpo(recibido) : json(nullptr);

  if (recibido.estado >= 200 && recibido.estado <= 299) return valor;
  if (valor.is_object()) {
    auto e = valor.find("error");
    if (e != valor.end() && e->is_string()) return fallo(e->get<std::string>());
  }
  return fallo(mensaje_ticket_rechazado());
}

}  // namespace hk
