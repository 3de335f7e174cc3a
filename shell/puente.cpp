/*
 * Turns one text message from the page into one command or shell service and hands the outcome to
 * the callback `fin` as JSON text. atender_mensaje parses and routes: a "cmd" member leads to the
 * dispatcher, otherwise "servicio" leads to atender_servicio. A service checks its grant for the
 * window first, then reads its own members, then answers at once or from a dialog's callback.
 * Since a message gets one answer, a path that has called `fin` must return without calling it
 * again.
 */
#include "puente.h"

#include <filesystem>

#include "actualizacion/servicio_actualizacion.h"
#include "despachador.h"
#include "entrada_json.h"
#include "json_registros.h"

namespace hk {

namespace {

// Goes through the JSON writer so that quotes and control characters are escaped. It serves both
// for answers and for names quoted in failure texts.
std::string entre_comillas(std::string_view s) { return json_compacto(json(std::string(s))); }

// A text member that may be missing or null, read by `leer` (leer_ruta for a path or a file
// name).
Resultado<std::optional<std::string>> texto_opcional(const json& m, const char* clave,
                                                     Resultado<std::string> (*leer)(const json&) = leer_texto) {
  // There are two layers to the result: a failure means the member is present but unreadable,
  // while success with an empty optional means it is missing or null. Callers test the outer layer
  // before they use the inner one.
  auto it = m.find(clave);
  if (it == m.end() || it->is_null()) return std::optional<std::string>();
  auto t = leer(*it);
  if (!t) return fallo("invalid " + std::string(clave) + ": " + t.error());
  return std::optional<std::string>(std::move(*t));
}

Resultado<std::string> texto_requerido(const json& m, const char* clave) {
  auto it = m.find(clave);
  // Only a missing member is reported here; null goes on to leer_texto instead of counting as
  // absent, unlike in texto_opcional.
  if (it == m.end()) return fallo(std::string("missing field `") + clave + "`");
  auto t = leer_texto(*it);
  if (!t) return fallo("invalid " + std::string(clave) + ": " + t.error());
  return t;
}

Resultado<std::vector<FiltroDialogo>> leer_filtros(const json& m) {
  auto it = m.find("filtros");
  if (it == m.end() || it->is_null()) return std::vector<FiltroDialogo>();
  return leer_lista<FiltroDialogo>(*it, [](const json& f) -> Resultado<FiltroDialogo> {
    if (!f.is_object()) return fallo("invalid filtros: " + tipo_invalido(f, "a filter object").texto);
    FiltroDialogo r;
    auto n = texto_requerido(f, "nombre");
    if (!n) return n.fallo();
    r.nombre = *n;
    // The whole "filtros" list may be left out, but a filter that is given must have both its name
    // and its extensions.
    auto e = f.find("extensiones");
    if (e == f.end()) return fallo("missing field `extensiones`");
    auto l = leer_lista<std::string>(*e, [](const json& x) { return leer_texto(x); });
    if (!l) return fallo("invalid extensiones: " + l.error());
    r.extensiones = std::move(*l);
    return r;
  });
}

// A dialog closed without a choice is a success whose value is null, so the window's reply becomes
// {"ok":null} and not an error.
std::string json_ruta_o_nula(const std::optional<std::string>& r) { return r ? entre_comillas(*r) : "null"; }

}  // namespace

Resultado<json> leer_json_mensaje(std::string_view texto) { return leer_json_entrada(texto); }

void atender_comando(App& app, std::string_view nombre, const json& args, const FinMensaje& fin) {
  static const json vacio = json::object();
  // True means the dispatcher has taken charge of `fin`, so it is called here only for an unknown
  // name. Null arguments become an empty object, and the dispatcher does not receive null.
  bool atendido = despachar_comando(app, nombre, args.is_null() ? vacio : args, fin);
  if (!atendido) fin(fallo("unknown command " + entre_comillas(nombre)));
}

void atender_servicio(const ContextoApp& c, std::string_view ventana, Dialogos& d, const json& m, FinMensaje fin,
                      actualizacion::ServicioActualizacion* actualizacion) {
  // at() throws when the member is missing, so callers must check for "servicio" first, as
  // atender_mensaje does.
  auto nombre = leer_texto(m.at("servicio"));
  if (!nombre) return fin(fallo("invalid servicio: " + nombre.error()));
  const std::string& s = *nombre;
  // On refusal this has already answered through `fin`; the caller must then return with nothing
  // more.
  auto permitido = [&](const char* op) {
    if (concedido(c, op, ventana)) return true;
    fin(fallo("the service " + entre_comillas(s) + " is not allowed"));
    return false;
  };
  // Read before the service is chosen, so an unreadable title fails any request, even one such as
  // "version" that shows no dialog.
  auto titulo = texto_opcional(m, "titulo");
  if (!titulo) return fin(titulo.fallo());

  if (s == "version") {
    if (!permitido("app:version")) return;
    return fin(entre_comillas(c.paquete.version_texto));
  }
  if (s == "abrir") {
    if (!permitido("dialog:open")) return;
    PedidoAbrir p;
    p.titulo = *titulo;
    auto f = leer_filtros(m);
    if (!f) return fin(f.fallo());
    p.filtros = std::move(*f);
    if (auto it = m.find("multiple"); it != m.end() && !it->is_null()) {
      auto b = leer_bandera(*it);
      if (!b) return fin(fallo("invalid multiple: " + b.error()));
      p.multiple = *b;
    }
    // The callback holds its own copy of `fin` because the answer may come after this function has
    // returned. The request `p` is a local that ends with the return, so a dialog that answers
    // later must not keep a reference to it.
    return d.abrir(p, [fin](Resultado<std::vector<std::string>> r) {
      if (!r) return fin(r.fallo());
      fin(json_compacto(json(*r)));
    });
  }
  if (s == "guardar") {
    if (!permitido("dialog:save")) return;
    PedidoGuardar p;
    p.titulo = *titulo;
    auto n = texto_opcional(m, "nombre", leer_ruta);
    if (!n) return fin(n.fallo());
    // A missing name becomes the empty string, which the GTK dialogs take as no suggestion.
    p.nombre = n->value_or("");
    auto f = leer_filtros(m);
    if (!f) return fin(f.fallo());
    p.filtros = std::move(*f);
    return d.guardar(p, [fin](Resultado<std::optional<std::string>> r) {
      if (!r) return fin(r.fallo());
      fin(json_ruta_o_nula(*r));
    });
  }
  if (s == "carpeta") {
    if (!permitido("dialog:open")) return;
    PedidoCarpeta p;
    p.titulo = *titulo;
    return d.carpeta(p, [fin](Resultado<std::optional<std::string>> r) {
      if (!r) return fin(r.fallo());
      fin(json_ruta_o_nula(*r));
    });
  }
  if (s == "preguntar") {
    if (!permitido("dialog:message")) return;
    PedidoPreguntar p;
    p.titulo = *titulo;
    auto msg = texto_requerido(m, "mensaje");
    if (!msg) return fin(msg.fallo());
    p.mensaje = *msg;
    auto tipo = texto_opcional(m, "tipo");
    if (!tipo) return fin(tipo.fallo());
    // The default applies only to a missing or null member; an empty string is kept and fails the
    // check below.
    p.tipo = tipo->value_or("info");
    if (p.tipo != "info" && p.tipo != "warning" && p.tipo != "error")
      return fin(fallo("invalid tipo: " + entre_comillas(p.tipo) + ", expected info, warning or error"));
    auto ac = texto_opcional(m, "aceptar");
    auto ca = texto_opcional(m, "cancelar");
    if (!ac) return fin(ac.fallo());
    if (!ca) return fin(ca.fallo());
    p.aceptar = ac->value_or("OK");
    // An empty label sent by the page is kept, since value_or replaces only a missing one. The GTK
    // dialog then shows no cancel button.
    p.cancelar = ca->value_or("Cancel");
    return d.preguntar(p, [fin](Resultado<bool> r) {
      if (!r) return fin(r.fallo());
      fin(*r ? "true" : "false");
    });
  }
  if (s == "existe") {
    // Which of the paths a save flow is about to write already name something, so that the
    // page can ask before it replaces them.
    if (!permitido("dialog:save")) return;
    auto it = m.find("rutas");
    if (it == m.end()) return fin(fallo("missing field `rutas`"));
    auto rutas = leer_lista<std::string>(*it, [](const json& x) { return leer_ruta(x); });
    if (!rutas) return fin(fallo("invalid rutas: " + rutas.error(), rutas.tipo()));
    json hay = json::array();
    for (const auto& r : *rutas) {
      if (r.empty()) continue;
      std::error_code ec;
      // symlink_status looks at the link itself, so a link whose target is gone still counts as
      // existing. With the error code nothing is thrown, and a path that cannot be examined is
      // left out. If only b.csv exists, ["a.csv","","b.csv"] answers ["b.csv"].
      if (std::filesystem::exists(std::filesystem::symlink_status(r, ec))) hay.push_back(r);
    }
    return fin(json_compacto(hay));
  }
  // A true result means the update service has taken the request and its answer; false lets the
  // name fall through to the unknown-service failure.
  if (actualizacion && actualizacion->atender(c, ventana, s, m, fin)) return;
  fin(fallo("unknown service " + entre_comillas(s)));
}

void atender_mensaje(App& app, const ContextoApp& c, std::string_view ventana, Dialogos& d, std::string_view texto,
                     FinMensaje fin, actualizacion::ServicioActualizacion* actualizacion) {
  auto m = leer_json_mensaje(texto);
  if (!m) return fin(m.fallo());
  if (!m->is_object()) return fin(fallo("a message is a JSON object {\"cmd\": NAME, \"args\": {...}}"));
  // "cmd" is looked for first, so a message that has both members runs as a command.
  if (m->contains("cmd")) {
    auto nombre = leer_texto(m->at("cmd"));
    if (!nombre) return fin(fallo("invalid cmd: " + nombre.error()));
    auto it = m->find("args");
    // Missing arguments become an empty object. Null passes the check below because
    // atender_comando replaces it; an array, number or text is refused.
    json args = it == m->end() ? json::object() : *it;
    if (!args.is_object() && !args.is_null()) return fin(fallo("invalid args: " + tipo_invalido(args, "a map").texto));
    return atender_comando(app, *nombre, args, fin);
  }
  if (m->contains("servicio")) return atender_servicio(c, ventana, d, *m, std::move(fin), actualizacion);
  fin(fallo("a message is a JSON object {\"cmd\": NAME, \"args\": {...}}"));
}

std::string respuesta_ventana(const Resultado<std::string>& r) {
  // The value is already JSON text and is inserted as it is: "1.2" with its quotes gives
  // {"ok":"1.2"}. The failure text below is plain and needs the JSON writer to escape it.
  if (r) return "{\"ok\":" + *r + "}";
  return json_compacto(json{{"error", r.error()}});
}

json datos_arrastre(std::string_view tipo, const std::vector<std::string>& rutas) {
  json d = json::object();
  d["tipo"] = std::string(tipo);
  d["rutas"] = rutas;
  return d;
}

}  // namespace hk
