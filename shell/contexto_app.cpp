/*
 * Builds the program's fixed configuration and answers two questions from it: whether a window may
 * use an operation, and which content security policy to serve. construir_contexto fills texts,
 * window, update service, page files and the grants, expanding the table of operations into one
 * permission entry per "service:operation" key. concedido looks up those keys, and
 * politica_servida combines the stored policy with the script hashes and the connections its
 * caller names.
 */
#include "contexto_app.h"

#include <stdexcept>

#include "producto.h"

#ifndef HK_ACTUALIZACION_URL
// A build may define both update macros itself; these empty defaults apply otherwise, and an empty
// address leaves the updater without endpoints.
#define HK_ACTUALIZACION_URL ""
#endif
#ifndef HK_ACTUALIZACION_CLAVE
#define HK_ACTUALIZACION_CLAVE ""
#endif

namespace hk {

namespace {

// politica_servida splits this text at "; " and knows two directives by name and following space,
// so keep that exact separator and spacing when editing.
const char* const kPolitica =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "font-src 'self'; connect-src ipc: http://ipc.localhost; frame-src 'none'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'";

// The operations the page may use, service by service.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& operaciones_concedidas() {
  // Built on first use and then shared. An operation missing from this table gets no entry in the
  // permissions, so concedido refuses it.
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> t = {
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"dialog", {"open", "save", "message"}},
      {"process", {"restart"}},
      {"updater", {"check", "download", "install", "download_and_install"}},
      {"app",
       {"name", "version", "identifier", "shell_version", "bundle_kind", "register_listener", "remove_listener",
        "supports_multiple_windows"}},
      {"window",
       {"list",
        "scale_factor",
        "inner_position",
        "outer_position",
        "inner_size",
        "outer_size",
        "is_fullscreen",
        "is_minimized",
        "is_maximized",
        "is_focused",
        "is_decorated",
        "is_resizable",
        "is_maximizable",
        "is_minimizable",
        "is_closable",
        "is_visible",
        "is_enabled",
        "is_always_on_top",
        "title",
        "theme",
        "current_monitor",
        "primary_monitor",
        "monitor_at_point",
        "all_monitors",
        "cursor_position",
        "activity_name",
        "scene_identifier",
        "internal_toggle_maximize"}},
      {"webview", {"list", "position", "size", "internal_toggle_devtools"}},
      {"path", {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
      {"menu",
       {"create",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu",
        "set_as_help_menu",
        "is_checked",
        "set_checked",
        "set_icon"}},
      {"tray",
       {"create", "find", "remove", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_folder", "set_icon_template", "set_menu_on_left_click", "set_icon_with_template"}},
      {"image", {"create", "from_bytes", "from_path", "pixels", "size"}},
      {"resources", {"close"}},
  };
  return t;
}

}  // namespace

// Throws std::logic_error when kVersion cannot be parsed, so a malformed version stops the start
// instead of yielding a half-filled context.
ContextoApp construir_contexto() {
  ContextoApp c;
  // Package texts.
  c.paquete.nombre_producto = kNombreProducto;
  c.paquete.version_texto = kVersion;
  c.paquete.identificador = kIdentificador;
  // The escapes are the UTF-8 bytes of a middle dot. The space after \xB7 also ends the escape: a
  // hex digit placed right there would be read as part of it.
  c.paquete.descripcion = "Halvenkit Data (Join \xC2\xB7 Compare \xC2\xB7 Mask). Los datos no salen de la computadora.";
  c.paquete.nombre_programa = "quillmesh";
  c.paquete.editor = "Corvessa";

  // The window.
  ConfigVentana& w = c.ventana;
  // The grants below name this same label; changing only one of them would leave the window
  // without any granted operation.
  w.etiqueta = "main";
  w.contenido = "index.html";
  w.titulo = kNombreProducto;
  w.ancho = 1280;
  w.alto = 820;
  w.ancho_minimo = 960;
  w.alto_minimo = 640;

  c.politica_seguridad = kPolitica;
  c.carpeta_pagina = "../ui";

  // Packaging settings the running program never reads.
  c.empaquetado.iconos = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                          "icons/icon.ico"};
  c.empaquetado.version_minima_macos = "10.13";
  c.empaquetado.version_minima_ios = "15.0";
  c.empaquetado.nivel_minimo_android = 24;
  c.empaquetado.entrega_linux = "1";
  c.empaquetado.dmg_ancho = 660;
  c.empaquetado.dmg_alto = 400;
  c.empaquetado.dmg_app_x = 180;
  c.empaquetado.dmg_app_y = 170;
  c.empaquetado.dmg_apps_x = 480;
  c.empaquetado.dmg_apps_y = 170;

  // The update service.
  ConfigActualizador act;
  // Tests the first character, so an empty address adds no endpoint instead of an empty one.
  if (*HK_ACTUALIZACION_URL) act.endpoints.push_back(HK_ACTUALIZACION_URL);
  act.clave_publica = HK_ACTUALIZACION_CLAVE;
  act.modo_instalador = "passive";
  c.servicios.emplace("updater", std::move(act));

  // The page's files.
  c.recursos.archivos = recursos_embebidos();
  c.recursos.hashes_script = hashes_script_ui();
  c.recursos.hashes_en_linea["/index.html"] = {};

  c.icono = "/icono.png";

  auto parsed = leer_version(kVersion);
  if (!parsed) throw std::logic_error("the program's version is not a semantic version");
  c.paquete.version = *parsed;

  // Grants: every granted operation for window "main", content of the own origin only.
  const Concesion grant{{"main"}, {}, "local"};
  // For service "event" and operation "emit" the key is "event:emit". Operations must be asked for
  // in this form.
  for (const auto& [servicio, ops] : operaciones_concedidas())
    for (auto op : ops) {
      std::string clave = std::string(servicio) + ":" + std::string(op);
      // The first use of a key creates its empty list.
      auto& lista = c.permisos[clave];
      lista.push_back(grant);
      // Questions are answered through the message dialog: granted a second time.
      if (clave == "dialog:message") lista.push_back(grant);
    }
  return c;
}

// Refuses by default: an unknown operation, or a window that no grant names, gives false. One
// matching grant is enough, so the doubled entry for "dialog:message" changes nothing here.
// "event:emit" is granted to "main" and refused to "other".
bool concedido(const ContextoApp& c, std::string_view operacion, std::string_view ventana) {
  auto it = c.permisos.find(std::string(operacion));
  if (it == c.permisos.end()) return false;
  for (const auto& g : it->second)
    for (const auto& v : g.ventanas)
      if (v == ventana && g.contexto == "local") return true;
  return false;
}

// Rebuilds the policy one directive at a time, keeping their order. Only script-src and
// connect-src change; the others are copied as they stand. The stored policy itself is not
// modified.
std::string politica_servida(const ContextoApp& c, std::string_view conexiones) {
  std::string r;
  std::string_view p = c.politica_seguridad;
  while (!p.empty()) {
    auto fin = p.find("; ");
    std::string_view d = p.substr(0, fin);
    // The last directive has no separator after it, so p becomes empty and the loop ends. Without
    // this case npos + 2 would wrap around to 1, and the same directive would be read again from
    // its second character.
    p = fin == std::string_view::npos ? std::string_view() : p.substr(fin + 2);
    std::string directiva(d);
    if (d.starts_with("script-src ")) {
      // The build tool writes each hash with its single quotes, so a space is all that is added:
      // script-src 'self' 'sha256-...'.
      for (const auto& h : c.recursos.hashes_script) directiva += " " + h;
    } else if (d.starts_with("connect-src ")) {
      // Replaces the stored sources instead of extending them; an empty conexiones gives
      // "connect-src 'none'", which forbids every connection.
      directiva = "connect-src " + std::string(conexiones.empty() ? "'none'" : conexiones);
    }
    // Puts the separator only between directives, so the result neither begins nor ends with one.
    if (!r.empty()) r += "; ";
    r += directiva;
  }
  return r;
}

}  // namespace hk
