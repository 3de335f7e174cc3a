// The application context: everything the window needs before it opens, fixed when the
// program is built: the package information, the window "main", the content security policy,
// the update service's settings, the services the page may use, the page's files and the
// window icon.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actualizacion/version.h"
#include "recursos_ui.h"

namespace hk {

struct InfoPaquete {
  std::string nombre_producto;
  std::string version_texto;
  VersionSemantica version;
  std::string identificador;
  std::string descripcion;
  std::string nombre_programa;
  std::string editor;
};

struct ConfigVentana {
  std::string etiqueta;
  std::string contenido;  // the document of the page's own origin
  std::string titulo;
  int ancho = 0, alto = 0;
  int ancho_minimo = 0, alto_minimo = 0;
  bool redimensionable = true, maximizable = true, minimizable = true, cerrable = true;
  bool visible = true, decorada = true, sombra = true, enfocada = true;
  bool pantalla_completa = false, maximizada = false, transparente = false;
  bool siempre_encima = false, siempre_debajo = false, en_barra_tareas = true, contenido_protegido = false;
  bool soltar_archivos = true;  // native file drops reach the page
  bool herramientas_desarrollo = false;
  bool teclas_zoom = false;
  bool extensiones = false;
};

struct ConfigActualizador {
  std::vector<std::string> endpoints;
  std::string clave_publica;
  std::string modo_instalador;  // "passive"
};

// One grant: the windows and web views it is bound to, where the content must come from.
struct Concesion {
  std::vector<std::string> ventanas;  // window label patterns
  std::vector<std::string> vistas;    // web-view label patterns (none)
  std::string contexto;               // "local": the application's own origin only
};

struct Empaquetado {
  std::vector<std::string> iconos;
  std::string version_minima_macos, version_minima_ios;
  int nivel_minimo_android = 0;
  std::string entrega_linux;
  int dmg_ancho = 0, dmg_alto = 0;
  int dmg_app_x = 0, dmg_app_y = 0, dmg_apps_x = 0, dmg_apps_y = 0;
};

struct TablaRecursos {
  std::span<const RecursoEmbebido> archivos;
  std::vector<std::string> hashes_script;
  std::map<std::string, std::vector<std::string>> hashes_en_linea;  // per document
};

struct ContextoApp {
  InfoPaquete paquete;
  ConfigVentana ventana;
  std::string politica_seguridad;  // as stored: ten directives joined by "; "
  std::string carpeta_pagina;      // "../ui", from the shell's source folder
  Empaquetado empaquetado;
  // service name -> its settings; one entry "updater".
  std::map<std::string, ConfigActualizador> servicios;
  TablaRecursos recursos;
  std::string icono;  // the page file drawn as the window's icon
  // "service:operation" -> grants, in sorted key order.
  std::map<std::string, std::vector<Concesion>> permisos;
  std::map<std::string, std::vector<Concesion>> denegados;
  std::map<std::string, std::string> alcances;
};

// Builds the context. It has no other effect and reports no failure as a value.
ContextoApp construir_contexto();

// Whether the page of window `ventana` may use `operacion` ("dialog:open", ...).
bool concedido(const ContextoApp& c, std::string_view operacion, std::string_view ventana);

// The policy as a host serves it with a document: the script hashes added to the script
// sources and the connect sources replaced by `conexiones` (what that host answers itself).
std::string politica_servida(const ContextoApp& c, std::string_view conexiones);

}  // namespace hk
