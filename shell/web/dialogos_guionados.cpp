/*
 * Answers dialogs from a queue that a test fills beforehand through `encolar`. The shape of an
 * answer is checked on the way in, so the four dialog methods convert what `sacar` hands them
 * without checking again. Each of them calls `fin` before it returns, on the caller's thread, with
 * a failure when nothing of its kind is queued.
 */
#include "dialogos_guionados.h"

namespace hk::web {

namespace {

Fallo sin_guion(const char* tipo) { return fallo(std::string("no scripted answer for dialog ") + tipo); }

}  // namespace

Resultado<void> DialogosGuionados::encolar(const json& p) {
  if (!p.is_object() || p.size() != 1)
    return fallo(
        "a scripted answer is one of {\"abrir\": [...]}, {\"guardar\": ...}, {\"carpeta\": ...}, "
        "{\"preguntar\": ...}");
  const std::string tipo = p.begin().key();
  const json& v = p.begin().value();
  bool bien = false;
  if (tipo == "abrir") {
    auto rutas = leer_lista<std::string>(v, [](const json& x) { return leer_ruta(x); });
    // Just an `entrada` failure is worth its own text; other failures leave `bien` false and get
    // the general message below.
    if (!rutas && rutas.tipo() == TipoFallo::entrada) return fallo("wrong answer for dialog abrir: " + rutas.error());
    bien = rutas.ok();
  } else if (tipo == "guardar" || tipo == "carpeta") {
    if (auto r = leer_ruta(v); !r && r.tipo() == TipoFallo::entrada)
      return fallo("wrong answer for dialog " + tipo + ": " + r.error());
    // Null is valid here: `guardar` and `carpeta` pass it on as an empty optional, a dialog closed
    // without a path.
    bien = v.is_string() || v.is_null();
  } else if (tipo == "preguntar") {
    bien = v.is_boolean();
  } else {
    return fallo("unknown dialog kind \"" + tipo + "\"");
  }
  if (!bien) return fallo("wrong answer for dialog " + tipo);
  std::lock_guard l(m_);
  cola_.emplace_back(tipo, v);
  return exito();
}

// Takes the oldest answer of this kind and skips the others: with carpeta, abrir queued, asking
// for abrir leaves carpeta in place. The lock ends on return, so `fin` may queue further answers.
std::optional<json> DialogosGuionados::sacar(const char* tipo) {
  std::lock_guard l(m_);
  for (auto it = cola_.begin(); it != cola_.end(); ++it)
    if (it->first == tipo) {
      json v = std::move(it->second);
      cola_.erase(it);
      return v;
    }
  return std::nullopt;
}

void DialogosGuionados::abrir(const PedidoAbrir&, std::function<void(Resultado<std::vector<std::string>>)> fin) {
  auto v = sacar("abrir");
  if (!v) return fin(sin_guion("abrir"));
  fin(v->get<std::vector<std::string>>());
}

void DialogosGuionados::guardar(const PedidoGuardar&, std::function<void(Resultado<std::optional<std::string>>)> fin) {
  auto v = sacar("guardar");
  if (!v) return fin(sin_guion("guardar"));
  fin(v->is_null() ? std::optional<std::string>() : std::optional<std::string>(v->get<std::string>()));
}

void DialogosGuionados::carpeta(const PedidoCarpeta&, std::function<void(Resultado<std::optional<std::string>>)> fin) {
  auto v = sacar("carpeta");
  if (!v) return fin(sin_guion("carpeta"));
  fin(v->is_null() ? std::optional<std::string>() : std::optional<std::string>(v->get<std::string>()));
}

void DialogosGuionados::preguntar(const PedidoPreguntar&, std::function<void(Resultado<bool>)> fin) {
  auto v = sacar("preguntar");
  if (!v) return fin(sin_guion("preguntar"));
  fin(v->get<bool>());
}

}  // namespace hk::web
