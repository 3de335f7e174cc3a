/*
 * Puts the page in a WebKit view inside a GTK window and links it to the native side. construir
 * wires everything and then starts the load; from there control arrives through static GTK and
 * WebKit callbacks, and those that need the object take it from their user data pointer.
 * al_pedir_esquema answers requests for the page's files, al_mensaje passes messages to the
 * dispatcher and returns the reply, and emitir carries events into the page. The drag callbacks
 * share two flags and a timer to turn GTK's signals into enter, over, drop and leave events.
 * construir must succeed before mostrar is called.
 */
#include "ventana/ventana_principal.h"

#include <iostream>

#include "json_registros.h"
#include "politica_ventana.h"
#include "puente.h"

namespace hk::ventana {

namespace {

// The page's icon as the window's icon; a missing or unreadable picture leaves none.
void poner_icono(GtkWindow* w, const ContextoApp& c) {
  auto png = leer_recurso(c.recursos.archivos, c.icono);
  if (!png) return;
  GdkPixbufLoader* l = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!l) return;
  if (gdk_pixbuf_loader_write(l, reinterpret_cast<const guchar*>(png->data()), png->size(), nullptr) &&
      gdk_pixbuf_loader_close(l, nullptr)) {
    // The picture belongs to the loader. The window and the default icon take their own
    // references, so dropping the loader below does not take it from them.
    if (GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(l)) {
      gtk_window_set_icon(w, p);
      gtk_window_set_default_icon(p);
    }
  } else {
    // A loader released while still open prints a warning, so the failing path closes it too;
    // closing one that is already closed does nothing.
    gdk_pixbuf_loader_close(l, nullptr);
  }
  g_object_unref(l);
}

// Answers one request with a status, a body and the page's security headers. WebKit may read the
// body after this returns, so the body moves to a heap string that the GBytes deletes when its
// last reference goes. The unrefs at the end drop only this function's own references.
void responder_esquema(WebKitURISchemeRequest* pedido, guint estado, const char* razon, std::string cuerpo,
                       const char* tipo, const std::string& politica) {
  auto* caja = new std::string(std::move(cuerpo));
  GBytes* bytes = g_bytes_new_with_free_func(
      caja->data(), caja->size(), +[](gpointer d) { delete static_cast<std::string*>(d); }, caja);
  GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(flujo, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(r, estado, razon);
  // The response's headers replace what it knew: the media type goes into them too, or the
  // style sheet and the script would be refused as being of no type.
  std::string_view t(tipo);
  // The bare media type goes here, without parameters: "text/html; charset=utf-8" gives
  // "text/html". With no semicolon find returns npos and substr keeps the whole text, so
  // "text/plain" stays as it is.
  webkit_uri_scheme_response_set_content_type(r, std::string(t.substr(0, t.find(';'))).c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(h, "Content-Type", tipo);
  soup_message_headers_append(h, "Content-Security-Policy", politica.c_str());
  soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(h, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(r, h);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(pedido, r);
  g_object_unref(r);
  g_object_unref(flujo);
  g_bytes_unref(bytes);
}

}  // namespace

// Both arguments are kept as references, so they must outlive the window.
VentanaPrincipal::VentanaPrincipal(App& app, const ContextoApp& contexto) : app_(app), contexto_(contexto) {}

// The pending leave timer holds a raw pointer to this object and has to go first, or it would fire
// on a destroyed one. The view has no unref here because its container owns it.
VentanaPrincipal::~VentanaPrincipal() {
  if (salida_pendiente_) g_source_remove(salida_pendiente_);
  if (web_) g_object_unref(web_);
}

// The order matters: the context, the message handler and the settings exist before the view that
// is built from them, and the load comes last, once each callback it may trigger has what it uses.
// On failure ventana_ is still null.
Resultado<void> VentanaPrincipal::construir() {
  const ConfigVentana& cv = contexto_.ventana;
  // Nothing of the page is kept on disk: no cache, no cookies, no local storage.
  web_ = webkit_web_context_new_ephemeral();
  if (!web_) return fallo("the web view could not be created");
  webkit_web_context_set_cache_model(web_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The object is handed over as a raw pointer with no destroy notification, so it must live as
  // long as requests can arrive.
  webkit_web_context_register_uri_scheme(web_, kEsquema, &VentanaPrincipal::al_pedir_esquema, this, nullptr);
  // The page never downloads anything.
  g_signal_connect(web_, "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* d, gpointer) { webkit_download_cancel(d); }),
                   nullptr);
  WebKitSecurityManager* seg = webkit_web_context_get_security_manager(web_);
  webkit_security_manager_register_uri_scheme_as_secure(seg, kEsquema);

  WebKitUserContentManager* contenido = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(contenido, "halvenkit", nullptr);
  // The detail after "::" must equal the name registered above, or the signal never reaches
  // al_mensaje. No view uses this manager yet, so no message can slip in between the two calls.
  g_signal_connect(contenido, "script-message-with-reply-received::halvenkit",
                   G_CALLBACK(&VentanaPrincipal::al_mensaje), this);

  WebKitSettings* ajustes = webkit_settings_new();
  // The web inspector only in debug builds.
#ifdef NDEBUG
  webkit_settings_set_enable_developer_extras(ajustes, cv.herramientas_desarrollo);
#else
  webkit_settings_set_enable_developer_extras(ajustes, TRUE);
  webkit_settings_set_enable_write_console_messages_to_stdout(ajustes, TRUE);
#endif
  webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(ajustes, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(ajustes, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(ajustes, FALSE);
  webkit_settings_set_enable_media_stream(ajustes, FALSE);
  webkit_settings_set_enable_webrtc(ajustes, FALSE);
  webkit_settings_set_enable_webaudio(ajustes, FALSE);
  webkit_settings_set_enable_javascript_markup(ajustes, TRUE);

  // The context and the content manager can be set only while a view is being created, hence
  // g_object_new with properties. The view takes its own references to the manager and the
  // settings, so the local ones are dropped next.
  vista_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_, "user-content-manager", contenido,
                                        "settings", ajustes, nullptr));
  g_object_unref(contenido);
  g_object_unref(ajustes);
  if (!vista_) return fallo("the web view could not be created");

  g_signal_connect(vista_, "decide-policy", G_CALLBACK(&VentanaPrincipal::al_decidir), this);
  g_signal_connect(vista_, "create", G_CALLBACK(&VentanaPrincipal::al_crear), this);
  g_signal_connect(vista_, "permission-request", G_CALLBACK(&VentanaPrincipal::al_permiso), this);
  g_signal_connect(vista_, "script-dialog", G_CALLBACK(&VentanaPrincipal::al_dialogo_script), this);
  // Without this option none of the four handlers is connected and the view keeps its own drag
  // handling. They work as a set, since each relies on flags that the others change.
  if (cv.soltar_archivos) {
    g_signal_connect(vista_, "drag-motion", G_CALLBACK(&VentanaPrincipal::al_arrastrar_encima), this);
    g_signal_connect(vista_, "drag-leave", G_CALLBACK(&VentanaPrincipal::al_arrastrar_fuera), this);
    g_signal_connect(vista_, "drag-drop", G_CALLBACK(&VentanaPrincipal::al_soltar), this);
    g_signal_connect(vista_, "drag-data-received", G_CALLBACK(&VentanaPrincipal::al_recibir_datos), this);
  }

  ventana_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(ventana_);
  gtk_window_set_title(w, cv.titulo.c_str());
  gtk_window_set_role(w, cv.etiqueta.c_str());
  gtk_window_set_default_size(w, cv.ancho, cv.alto);
  GdkGeometry g{};
  g.min_width = cv.ancho_minimo;
  g.min_height = cv.alto_minimo;
  gtk_window_set_geometry_hints(w, nullptr, &g, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(w, cv.redimensionable);
  gtk_window_set_decorated(w, cv.decorada);
  gtk_window_set_deletable(w, cv.cerrable);
  gtk_window_set_keep_above(w, cv.siempre_encima);
  gtk_window_set_keep_below(w, cv.siempre_debajo);
  gtk_window_set_skip_taskbar_hint(w, !cv.en_barra_tareas);
  gtk_window_set_focus_on_map(w, cv.enfocada);
  poner_icono(w, contexto_);
  // The container takes over the view's floating reference and from here on owns it.
  gtk_container_add(GTK_CONTAINER(ventana_), GTK_WIDGET(vista_));
  g_signal_connect(ventana_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

  // Must exist before the load: al_mensaje dereferences dialogos_ for any message the page sends.
  dialogos_ = std::make_unique<DialogosGtk>(w);
  std::string inicio = std::string(kOrigenPagina) + "/" + cv.contenido;
  webkit_web_view_load_uri(vista_, inicio.c_str());
  return exito();
}

void VentanaPrincipal::mostrar() {
  gtk_widget_show_all(ventana_);
  // A window configured without focus is shown but not presented, since presenting would ask for
  // the focus.
  if (contexto_.ventana.enfocada) gtk_window_present(GTK_WINDOW(ventana_));
}

// Serves the page's files from the program's resources. A method other than GET, an address with
// no usable path and an unknown file all get the same 404, which carries the content policy as
// well.
void VentanaPrincipal::al_pedir_esquema(WebKitURISchemeRequest* pedido, gpointer datos) {
  auto* yo = static_cast<VentanaPrincipal*>(datos);
  const std::string politica = politica_servida(yo->contexto_, "");
  const char* metodo = webkit_uri_scheme_request_get_http_method(pedido);
  auto ruta = ruta_de_pedido(webkit_uri_scheme_request_get_uri(pedido));
  if (!metodo || std::string_view(metodo) != "GET" || !ruta) {
    responder_esquema(pedido, 404, "Not Found", "Not found", "text/plain", politica);
    return;
  }
  // The bare root stands for the start page: with contenido "index.html", "/" is looked up as
  // "/index.html".
  if (*ruta == "/") *ruta = "/" + yo->contexto_.ventana.contenido;
  auto archivo = leer_recurso(yo->contexto_.recursos.archivos, *ruta);
  if (!archivo) {
    responder_esquema(pedido, 404, "Not Found", "Not found", "text/plain", politica);
    return;
  }
  std::string tipo(tipo_contenido(*ruta));
  responder_esquema(pedido, 200, "OK", std::move(*archivo), tipo.c_str(), politica);
}

// Takes one message from the page and answers it through WebKit's reply object, possibly long
// after returning. Each path returns TRUE, which tells WebKit that the reply is being handled
// here; refusals are answered through the same fin as results.
gboolean VentanaPrincipal::al_mensaje(WebKitUserContentManager*, JSCValue* valor, WebKitScriptMessageReply* respuesta,
                                      gpointer datos) {
  auto* yo = static_cast<VentanaPrincipal*>(datos);
  // The reply is answered exactly once, now or when a dialog closes.
  struct Pendiente {
    // Takes over one reference to each object, which the caller has already added; the destructor
    // gives both back.
    Pendiente(WebKitScriptMessageReply* r, JSCContext* j) : respuesta(r), js(j) {}
    Pendiente(const Pendiente&) = delete;
    Pendiente& operator=(const Pendiente&) = delete;
    WebKitScriptMessageReply* respuesta;
    JSCContext* js;
    // Read and set only inside the callback that runs on the default main context, so it needs no
    // lock.
    bool respondido = false;
    // The two pointers are copied into a separate pair because this object is gone by the time a
    // queued release runs.
    ~Pendiente() {
      // Released on the window's thread, also when a task thread held the last reference.
      auto* par = new std::pair<WebKitScriptMessageReply*, JSCContext*>(respuesta, js);
      auto soltar = +[](gpointer d) -> gboolean {
        auto* x = static_cast<std::pair<WebKitScriptMessageReply*, JSCContext*>*>(d);
        webkit_script_message_reply_unref(x->first);
        g_object_unref(x->second);
        delete x;
        return G_SOURCE_REMOVE;
      };
      g_main_context_invoke(nullptr, soltar, par);
    }
  };
  // The reply and its script context are valid only during the signal unless referenced, and a
  // dialog or a task may answer later. Each copy of fin shares this one holder.
  auto p = std::make_shared<Pendiente>(webkit_script_message_reply_ref(respuesta),
                                       JSC_CONTEXT(g_object_ref(jsc_value_get_context(valor))));
  auto fin = [p](Resultado<std::string> r) {
    // A command that runs as a task answers from another thread: the reply goes back on the
    // window's thread (at once when already there).
    auto* caja = new std::pair<std::shared_ptr<Pendiente>, std::string>(p, respuesta_ventana(r));
    g_main_context_invoke(
        nullptr,
        +[](gpointer d) -> gboolean {
          std::unique_ptr<std::pair<std::shared_ptr<Pendiente>, std::string>> c(
              static_cast<std::pair<std::shared_ptr<Pendiente>, std::string>*>(d));
          Pendiente& q = *c->first;
          // A second answer is dropped. This happens, for instance, when the dispatcher calls fin
          // and then throws: the catch below calls fin again, and the page keeps the first result.
          if (q.respondido) return G_SOURCE_REMOVE;
          q.respondido = true;
          JSCValue* v = jsc_value_new_string(q.js, c->second.c_str());
          webkit_script_message_reply_return_value(q.respuesta, v);
          g_object_unref(v);
          return G_SOURCE_REMOVE;
        },
        caja);
  };

  // Only the program's own page may call: a page of any other address gets nothing done.
  const char* uri = webkit_web_view_get_uri(yo->vista_);
  if (!uri || !navegacion_permitida(uri)) {
    fin(fallo("commands are answered only for the program's own page"));
    return TRUE;
  }
  if (!jsc_value_is_string(valor)) {
    fin(fallo("a message is the JSON text of {\"cmd\": NAME, \"args\": {...}}"));
    return TRUE;
  }
  gchar* texto = jsc_value_to_string(valor);
  std::string mensaje = texto ? texto : "";
  g_free(texto);
  // An exception must not unwind through the GLib and WebKit C frames that called this handler, so
  // whatever is thrown becomes an ordinary failure reply.
  try {
    atender_mensaje(yo->app_, yo->contexto_, yo->contexto_.ventana.etiqueta, *yo->dialogos_, mensaje, fin,
                    yo->actualizacion_);
  } catch (...) {
    fin(fallo(kMensajeEnvenenado));
  }
  return TRUE;
}

// Keeps the view on permitted addresses. Requests for a new window are refused whatever their
// address, navigations pass only if navegacion_permitida accepts them, and a missing address
// counts as not permitted. TRUE means the decision has been made here.
gboolean VentanaPrincipal::al_decidir(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType tipo,
                                      gpointer) {
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* a =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a));
    if (!uri || !navegacion_permitida(uri)) {
      webkit_policy_decision_ignore(d);
      return TRUE;
    }
    webkit_policy_decision_use(d);
    return TRUE;
  }
  // Other decisions, such as those about a response, are left to WebKit's default handling.
  return FALSE;
}

// Returning null tells WebKit that no new view was made, so a page's attempt to open a window
// yields none.
GtkWidget* VentanaPrincipal::al_crear(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Denies each permission the page asks for, without asking the user; TRUE stops further handling
// of the request.
gboolean VentanaPrincipal::al_permiso(WebKitWebView*, WebKitPermissionRequest* p, gpointer) {
  webkit_permission_request_deny(p);
  return TRUE;
}

// The page's alert and confirm as native message dialogs; the confirmation answers later.
gboolean VentanaPrincipal::al_dialogo_script(WebKitWebView*, WebKitScriptDialog* d, gpointer datos) {
  auto* yo = static_cast<VentanaPrincipal*>(datos);
  GtkWindow* w = GTK_WINDOW(yo->ventana_);
  const std::string titulo = yo->contexto_.paquete.nombre_producto;
  const char* m = webkit_script_dialog_get_message(d);
  std::string texto = m ? m : "";
  switch (webkit_script_dialog_get_dialog_type(d)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      // The extra reference keeps the dialog open after this handler returns. The page's script
      // waits until the close in the callback, and the unref there balances this one.
      webkit_script_dialog_ref(d);
      mensaje_modal(w, GTK_MESSAGE_INFO, titulo, texto, "OK", "", [d](bool) {
        webkit_script_dialog_close(d);
        webkit_script_dialog_unref(d);
      });
      return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_ref(d);
      mensaje_modal(w, GTK_MESSAGE_QUESTION, titulo, texto, "OK", "Cancel", [d](bool si) {
        // The answer has to be set before the close, because closing is what hands it to the
        // waiting script.
        webkit_script_dialog_confirm_set_confirmed(d, si);
        webkit_script_dialog_close(d);
        webkit_script_dialog_unref(d);
      });
      return TRUE;
    // Leaving the page is confirmed at once with no dialog shown, so a beforeunload handler cannot
    // hold up a navigation. No reference is kept, so WebKit finishes the dialog when the handler
    // returns.
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(d, TRUE); return TRUE;
    default:
      // prompt(): the page asks for none; it answers null.
      return TRUE;
  }
}

// Must run on the window's thread, as it calls WebKit directly. Calls made before the view exists
// are dropped, and so are events that arrive before the page has defined hkEvento.
void VentanaPrincipal::emitir(const std::string& nombre, const json& datos) {
  if (!vista_) return;
  static const char* cuerpo = "window.hkEvento && window.hkEvento(nombre, JSON.parse(datos));";
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  // Name and data travel as string arguments and not as part of the script text, so quotes or
  // backslashes in a file path cannot change the script. The data crosses as JSON text and is
  // parsed in the page.
  g_variant_dict_insert(&dict, "nombre", "s", nombre.c_str());
  g_variant_dict_insert(&dict, "datos", "s", json_compacto(datos).c_str());
  GVariant* args = g_variant_dict_end(&dict);
  // WebKit takes the floating dictionary. With no callback given, an error thrown by the page's
  // handler is not reported back here.
  webkit_web_view_call_async_javascript_function(vista_, cuerpo, -1, args, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Native file drops: the web view's own handling is replaced by events that carry the paths.
gboolean VentanaPrincipal::al_arrastrar_encima(GtkWidget*, GdkDragContext* c, gint, gint, guint t, gpointer datos) {
  auto* yo = static_cast<VentanaPrincipal*>(datos);
  // The pointer came back before the delayed leave was sent. Cancelling it lets the page see one
  // unbroken drag, with no leave and second enter.
  if (yo->salida_pendiente_) {
    g_source_remove(yo->salida_pendiente_);
    yo->salida_pendiente_ = 0;
  }
  // GTK has no separate enter signal for this, so the first motion of a drag makes one; that
  // motion sends "enter" and then "over", later ones only "over".
  if (!yo->arrastrando_) {
    yo->arrastrando_ = true;
    yo->emitir("arrastre", datos_arrastre("enter", {}));
  }
  yo->emitir("arrastre", datos_arrastre("over", {}));
  // Tells the drag source that a copy would be accepted here; returning TRUE claims the position
  // for this handler.
  gdk_drag_status(c, GDK_ACTION_COPY, t);
  return TRUE;
}

void VentanaPrincipal::al_arrastrar_fuera(GtkWidget* w, GdkDragContext*, guint, gpointer datos) {
  auto* yo = static_cast<VentanaPrincipal*>(datos);
  // This signal returns nothing, so stopping the emission is the way to keep the view's own
  // handler from running; the boolean drag signals do it by returning TRUE.
  g_signal_stop_emission_by_name(w, "drag-leave");
  // A drop follows its leave at once: the leave is sent only when no drop came.
  if (yo->salida_pendiente_) g_source_remove(yo->salida_pendiente_);
  // Say the leave comes at 0 ms. If a drop follows, soltando_ is set at once and the timer stays
  // silent at 50 ms; if the data has arrived by 20 ms, arrastrando_ is already false and it stays
  // silent too. With no drop, "leave" goes out at 50 ms.
  yo->salida_pendiente_ = g_timeout_add(
      50,
      +[](gpointer d) -> gboolean {
        auto* v = static_cast<VentanaPrincipal*>(d);
        // Cleared first because the source ends with this call: a later g_source_remove on the old
        // number would name a source that no longer exists.
        v->salida_pendiente_ = 0;
        if (!v->soltando_ && v->arrastrando_) {
          v->arrastrando_ = false;
          v->emitir("arrastre", datos_arrastre("leave", {}));
        }
        return G_SOURCE_REMOVE;
      },
      yo);
}

// Only asks for the dropped data; the paths come later in al_recibir_datos. soltando_ stays set in
// between so that the leave timer cannot report a leave while the data is still on its way.
gboolean VentanaPrincipal::al_soltar(GtkWidget* w, GdkDragContext* c, gint, gint, guint t, gpointer datos) {
  auto* yo = static_cast<VentanaPrincipal*>(datos);
  yo->soltando_ = true;
  gtk_drag_get_data(w, c, gdk_atom_intern_static_string("text/uri-list"), t);
  return TRUE;
}

void VentanaPrincipal::al_recibir_datos(GtkWidget* w, GdkDragContext* c, gint, gint, GtkSelectionData* s, guint,
                                        guint t, gpointer datos) {
  auto* yo = static_cast<VentanaPrincipal*>(datos);
  // Keeps the view from handling the dropped data itself, for example by opening the file.
  g_signal_stop_emission_by_name(w, "drag-data-received");
  std::vector<std::string> rutas;
  // GTK reports a failed transfer with a negative length, so both that and an empty one leave
  // rutas empty.
  if (s && gtk_selection_data_get_length(s) > 0) {
    const guchar* d = gtk_selection_data_get_data(s);
    rutas = rutas_de_lista_uri(
        std::string_view(reinterpret_cast<const char*>(d), static_cast<size_t>(gtk_selection_data_get_length(s))));
  }
  // The drop counts as successful only if at least one path was found. FALSE tells the source not
  // to delete its originals, since this is a copy.
  gtk_drag_finish(c, !rutas.empty(), FALSE, t);
  yo->soltando_ = false;
  yo->arrastrando_ = false;
  // Sent even when rutas is empty, so that the page still learns that the drag is over; with both
  // flags cleared, no "leave" follows from the timer.
  yo->emitir("arrastre", datos_arrastre("drop", rutas));
}

}  // namespace hk::ventana
