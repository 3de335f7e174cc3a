/*
 * Answers the page's messages about updates and restarting, choosing the branch by service name
 * and replying through `fin`. A check stores the offer it finds in `oferta_`, and an installation
 * works on a copy of it, so installing needs an earlier check that found one. Both run as tasks of
 * `tareas_` and share `oferta_` and `instalando_` under `m_`, while the delay and restart services
 * answer before `atender` returns. The free functions locate the running program's install tree,
 * recover it at start-up and spawn a program.
 */
#include "actualizacion/servicio_actualizacion.h"

#include <spawn.h>
#include <unistd.h>

#include <cerrno>

#include "actualizacion/diario_instalacion.h"
#include "app.h"
#include "base/error_so.h"
#include "json_registros.h"

extern char** environ;

namespace hk::actualizacion {

namespace fs = std::filesystem;

namespace {

// The data of a progress event for the page.
json datos_evento(const EventoDescarga& e) {
  json d = json::object();
  switch (e.tipo) {
    case EventoDescarga::Tipo::inicio:
      d["tipo"] = "inicio";
      // The total is sent only when the event carries one, so the page must manage without it.
      if (e.total) d["total"] = *e.total;
      break;
    case EventoDescarga::Tipo::progreso:
      d["tipo"] = "progreso";
      d["bytes"] = e.bytes;
      break;
    case EventoDescarga::Tipo::fin: d["tipo"] = "fin"; break;
  }
  return d;
}

}  // namespace

AjustesActualizacion ajustes_de_contexto(const ContextoApp& c) {
  AjustesActualizacion a;
  if (auto it = c.servicios.find("updater"); it != c.servicios.end()) {
    // Only the first endpoint is used; with none, or without an "updater" entry, `manifiesto`
    // keeps its default.
    if (!it->second.endpoints.empty()) a.manifiesto = it->second.endpoints.front();
    a.clave_publica = it->second.clave_publica;
  }
  if (auto p = programa_propio()) a.raiz = raiz_instalada(*p);
  return a;
}

std::optional<fs::path> programa_propio() {
  std::error_code ec;
  // The error_code form turns an unreadable link into an empty result instead of an exception.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

// An unknown program path or a program outside an install tree counts as success, since there is
// nothing to recover; only a failed recovery is reported.
Resultado<void> recuperar_arbol_propio() {
  auto programa = programa_propio();
  if (!programa) return exito();
  auto raiz = raiz_instalada(*programa);
  if (!raiz) return exito();
  return recuperar_instalacion(*raiz);
}

Resultado<void> lanzar_programa(const fs::path& programa, const std::vector<std::string>& argumentos) {
  std::vector<std::string> todos;
  todos.push_back(programa.string());
  todos.insert(todos.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> argv;
  for (auto& a : todos) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawnattr_t atributos;
  if (int e = posix_spawnattr_init(&atributos)) return fallo("Can't restart Halvenkit Data: " + error_so(e));
  // In its own session the child has no tie to the caller's controlling terminal, so closing that
  // terminal doesn't hang it up.
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID);
  pid_t hijo = 0;
  // The path is used as given, without a PATH search, and the error comes back as the return
  // value, not in errno.
  int e = posix_spawn(&hijo, programa.c_str(), nullptr, &atributos, argv.data(), environ);
  posix_spawnattr_destroy(&atributos);
  if (e != 0) return fallo("Can't restart Halvenkit Data: " + error_so(e));
  return exito();
}

ServicioActualizacion::ServicioActualizacion(AjustesActualizacion ajustes, VersionSemantica actual, Emisor emitir,
                                             Reiniciar reiniciar)
    : ajustes_(std::move(ajustes)),
      actual_(std::move(actual)),
      emitir_(std::move(emitir)),
      reiniciar_(std::move(reiniciar)) {}

bool ServicioActualizacion::atender(const ContextoApp& c, std::string_view ventana, std::string_view nombre,
                                    const json& m, const FinServicio& fin) {
  // True means the refusal has already been answered, so the caller must return at once or `fin`
  // would run twice.
  auto no_permitido = [&](const char* op) {
    if (concedido(c, op, ventana)) return false;
    fin(fallo("the service " + json_compacto(json(std::string(nombre))) + " is not allowed"));
    return true;
  };
  auto sin_hilo = [&] { fin(fallo("Can't start the update: no thread could be started.")); };

  if (nombre == "buscar_actualizacion") {
    if (no_permitido("updater:check")) return true;
    // The task copies `fin`, because the caller's reference may be gone by the time it runs.
    if (!tareas_.lanzar([this, fin] {
          // Starting as a failure lets the empty catch leave a ready answer behind.
          Resultado<std::optional<Oferta>> r = fallo(kMensajeEnvenenado);
          try {
            r = buscar_actualizacion(ajustes_, actual_);
          } catch (...) {
            // answered below with the fault's sentence
          }
          if (!r) return fin(r.fallo());
          if (!*r) return fin(std::string("null"));
          // The JSON is built before the offer is moved into `oferta_`. Storing precedes the
          // answer, so the page can ask for the installation as soon as it hears of the offer.
          json oferta = json_oferta(**r);
          {
            std::lock_guard l(m_);
            oferta_ = std::move(**r);
          }
          fin(json_compacto(oferta));
        }))
      sin_hilo();
    return true;
  }

  if (nombre == "instalar_actualizacion") {
    if (no_permitido("updater:download_and_install")) return true;
    std::string version;
    if (auto it = m.find("version"); it != m.end() && !it->is_null()) {
      auto t = leer_texto(*it);
      if (!t) return fin(fallo("invalid version: " + t.error())), true;
      version = *t;
    }
    Oferta oferta;
    {
      std::lock_guard l(m_);
      // An empty version accepts whatever offer is stored; with "1.3.0" stored, a request for
      // "1.2.0" is refused.
      if (!oferta_ || (!version.empty() && oferta_->version != version))
        return fin(fallo("No update is waiting to be installed.")), true;
      if (instalando_) return fin(fallo("An update is already being installed.")), true;
      // Tested and set under one lock, so two requests can't both start. The copied offer keeps a
      // later check from changing what is being installed.
      instalando_ = true;
      oferta = *oferta_;
    }
    bool lanzada = tareas_.lanzar([this, fin, oferta = std::move(oferta)] {
      Resultado<void> r = fallo(kMensajeEnvenenado);
      try {
        r = instalar_actualizacion(oferta, ajustes_, actual_,
                                   [this](const EventoDescarga& e) { emitir_("actualizacion", datos_evento(e)); });
      } catch (...) {
        // answered below with the fault's sentence
      }
      {
        // Cleared before answering, so a page that retries on the answer isn't told an
        // installation is still running.
        std::lock_guard l(m_);
        instalando_ = false;
      }
      if (!r) return fin(r.fallo());
      fin(std::string("null"));
    });
    // The task that would clear the flag never ran; left set, it would block every later
    // installation.
    if (!lanzada) {
      std::lock_guard l(m_);
      instalando_ = false;
      sin_hilo();
    }
    return true;
  }

  if (nombre == "retraso_actualizacion") {
    if (no_permitido("updater:check")) return true;
    fin(std::to_string(ajustes_.retraso_comprobacion_ms));
    return true;
  }

  if (nombre == "reiniciar") {
    if (no_permitido("process:restart")) return true;
    // An empty `reiniciar_` gives a failure; calling it would throw.
    auto r = reiniciar_ ? reiniciar_() : Resultado<void>(fallo("Can't restart Halvenkit Data."));
    if (!r)
      fin(r.fallo());
    else
      fin(std::string("null"));
    return true;
  }
  return false;
}

}  // namespace hk::actualizacion
