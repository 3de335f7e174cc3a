// The window "main": a GTK window holding a WebKit web view that shows the page from the
// program's own scheme, carries its commands to the dispatcher, delivers events and file
// drops, and keeps the page from going anywhere else.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "app.h"
#include "contexto_app.h"
#include "ventana/dialogos_gtk.h"

namespace hk::ventana {

class VentanaPrincipal {
 public:
  VentanaPrincipal(App& app, const ContextoApp& contexto);
  ~VentanaPrincipal();
  VentanaPrincipal(const VentanaPrincipal&) = delete;
  VentanaPrincipal& operator=(const VentanaPrincipal&) = delete;

  // Builds the window and loads the page; nothing when the web view cannot be made.
  Resultado<void> construir();
  void mostrar();

  // Calls window.hkEvento(nombre, datos) in the page, with the values as arguments.
  void emitir(const std::string& nombre, const json& datos);

 private:
  static void al_pedir_esquema(WebKitURISchemeRequest* pedido, gpointer yo);
  static gboolean al_mensaje(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* respuesta,
                             gpointer yo);
  static gboolean al_decidir(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo, gpointer yo);
  static GtkWidget* al_crear(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean al_permiso(WebKitWebView*, WebKitPermissionRequest* p, gpointer);
  static gboolean al_dialogo_script(WebKitWebView*, WebKitScriptDialog* d, gpointer yo);
  static gboolean al_arrastrar_encima(GtkWidget*, GdkDragContext* c, gint, gint, guint t, gpointer yo);
  static void al_arrastrar_fuera(GtkWidget*, GdkDragContext*, guint, gpointer yo);
  static gboolean al_soltar(GtkWidget* w, GdkDragContext* c, gint, gint, guint t, gpointer yo);
  static void al_recibir_datos(GtkWidget* w, GdkDragContext* c, gint, gint, GtkSelectionData* s, guint, guint t,
                               gpointer yo);

  App& app_;
  const ContextoApp& contexto_;
  GtkWidget* ventana_ = nullptr;
  WebKitWebView* vista_ = nullptr;
  WebKitWebContext* web_ = nullptr;
  std::unique_ptr<DialogosGtk> dialogos_;
  bool arrastrando_ = false;
  bool soltando_ = false;
  guint salida_pendiente_ = 0;
};

}  // namespace hk::ventana
