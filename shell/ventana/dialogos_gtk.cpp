/*
 * Shows the page's dialog requests with GTK without blocking: a method builds its dialog, connects
 * a "response" handler, shows it and returns, and the answer arrives later from the main loop. The
 * caller's callback moves to the heap and belongs to the signal connection, which deletes it when
 * the dialog goes away. The file choosers share elegir, and the question goes through
 * mensaje_modal. Cancelling is an ordinary answer, not a failure: an empty list, no path, or
 * false.
 */
#include "ventana/dialogos_gtk.h"

#include <memory>

namespace hk::ventana {

namespace {

// "*.[cC][sS][vV]": GTK's patterns are case-sensitive, file names of users are not.
std::string patron(const std::string& ext) {
  std::string p = "*.";
  // Works byte by byte. The bytes of a non-ASCII UTF-8 letter are no ASCII letters and pass
  // unchanged, so such a letter stays case-sensitive.
  for (char c : ext) {
    unsigned char u = static_cast<unsigned char>(c);
    // A letter becomes a class of its two cases and a digit stays as it is: "7z" gives "*.7[zZ]".
    if (g_ascii_isalpha(u)) {
      p += '[';
      p += static_cast<char>(g_ascii_tolower(u));
      p += static_cast<char>(g_ascii_toupper(u));
      p += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Within brackets a star or question mark stands for itself, so the extension "*" gives
      // "*.[*]" and matches a literal star rather than every file.
      p += '[';
      p += c;
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

void poner_filtros(GtkFileChooser* fc, const std::vector<FiltroDialogo>& filtros) {
  for (const auto& f : filtros) {
    GtkFileFilter* filtro = gtk_file_filter_new();
    gtk_file_filter_set_name(filtro, f.nombre.c_str());
    for (const auto& e : f.extensiones) gtk_file_filter_add_pattern(filtro, patron(e).c_str());
    gtk_file_chooser_add_filter(fc, filtro);  // takes the floating reference
  }
}

// Runs a native file chooser and hands its answer to `fin` once it is closed.
void elegir(GtkFileChooserNative* d, std::function<void(GtkFileChooserNative*, bool)> fin) {
  // On the heap because the response comes after this function has returned. The connection's
  // destroy notify deletes it, so the handler must not.
  auto* caja = new std::function<void(GtkFileChooserNative*, bool)>(std::move(fin));
  g_signal_connect_data(
      d, "response", G_CALLBACK(+[](GtkNativeDialog* dlg, gint respuesta, gpointer datos) {
        auto* f = static_cast<std::function<void(GtkFileChooserNative*, bool)>*>(datos);
        (*f)(GTK_FILE_CHOOSER_NATIVE(dlg), respuesta == GTK_RESPONSE_ACCEPT);
        // Drops the reference received from gtk_file_chooser_native_new. `fin` therefore has to
        // read the chosen paths before it returns and must not keep the dialog.
        g_object_unref(dlg);
      }),
      caja,
      +[](gpointer datos, GClosure*) { delete static_cast<std::function<void(GtkFileChooserNative*, bool)>*>(datos); },
      GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
}

std::optional<std::string> nombre_elegido(GtkFileChooserNative* d) {
  gchar* n = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
  // A choice with no local path gives null and is then answered just like a cancelled dialog.
  if (!n) return std::nullopt;
  std::string r = n;
  g_free(n);
  return r;
}

}  // namespace

void DialogosGtk::abrir(const PedidoAbrir& p, std::function<void(Resultado<std::vector<std::string>>)> fin) {
  GtkFileChooserNative* d = gtk_file_chooser_native_new(p.titulo.value_or("Open").c_str(), padre_,
                                                        GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(d), p.multiple);
  // Restricts the choice to local files, since the answer is read as file names and not as URIs.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(d), TRUE);
  poner_filtros(GTK_FILE_CHOOSER(d), p.filtros);
  elegir(d, [fin](GtkFileChooserNative* dlg, bool aceptado) {
    std::vector<std::string> rutas;
    if (aceptado) {
      GSList* lista = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dlg));
      for (GSList* l = lista; l; l = l->next) {
        rutas.emplace_back(static_cast<char*>(l->data));
        // The caller owns both the strings and the list: each string is freed after it is copied,
        // and g_slist_free below releases only the nodes.
        g_free(l->data);
      }
      g_slist_free(lista);
    }
    fin(std::move(rutas));
  });
}

void DialogosGtk::guardar(const PedidoGuardar& p, std::function<void(Resultado<std::optional<std::string>>)> fin) {
  GtkFileChooserNative* d = gtk_file_chooser_native_new(p.titulo.value_or("Save").c_str(), padre_,
                                                        GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  // GTK itself asks before an existing file is chosen, so an accepted path may name a file the
  // user agreed to replace.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(d), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(d), TRUE);
  if (!p.nombre.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(d), p.nombre.c_str());
  poner_filtros(GTK_FILE_CHOOSER(d), p.filtros);
  elegir(d, [fin](GtkFileChooserNative* dlg, bool aceptado) {
    fin(aceptado ? nombre_elegido(dlg) : std::optional<std::string>());
  });
}

void DialogosGtk::carpeta(const PedidoCarpeta& p, std::function<void(Resultado<std::optional<std::string>>)> fin) {
  GtkFileChooserNative* d = gtk_file_chooser_native_new(p.titulo.value_or("Choose a folder").c_str(), padre_,
                                                        GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(d), TRUE);
  elegir(d, [fin](GtkFileChooserNative* dlg, bool aceptado) {
    fin(aceptado ? nombre_elegido(dlg) : std::optional<std::string>());
  });
}

void mensaje_modal(GtkWindow* padre, GtkMessageType tipo, const std::string& titulo, const std::string& texto,
                   const std::string& aceptar, const std::string& cancelar, std::function<void(bool)> fin) {
  // The text goes in as an argument of "%s", never as the format, so a percent sign in a message
  // such as "50% done" is shown as written.
  GtkWidget* d = gtk_message_dialog_new(padre, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), tipo,
                                        GTK_BUTTONS_NONE, "%s", texto.c_str());
  gtk_window_set_title(GTK_WINDOW(d), titulo.c_str());
  // An empty label leaves the dialog with the accept button alone, for plain notices.
  if (!cancelar.empty()) gtk_dialog_add_button(GTK_DIALOG(d), cancelar.c_str(), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(d), aceptar.c_str(), GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(d), GTK_RESPONSE_ACCEPT);
  auto* caja = new std::function<void(bool)>(std::move(fin));
  g_signal_connect_data(
      d, "response", G_CALLBACK(+[](GtkDialog* dlg, gint respuesta, gpointer datos) {
        auto* f = static_cast<std::function<void(bool)>*>(datos);
        // Only the accept button, which Enter also triggers by default, counts as yes. Cancel,
        // Escape and closing the window all give false.
        bool si = respuesta == GTK_RESPONSE_ACCEPT;
        // The closure (and `f`) is freed with the dialog: call it first.
        (*f)(si);
        gtk_widget_destroy(GTK_WIDGET(dlg));
      }),
      caja, +[](gpointer datos, GClosure*) { delete static_cast<std::function<void(bool)>*>(datos); },
      GConnectFlags(0));
  gtk_widget_show_all(d);
}

void DialogosGtk::preguntar(const PedidoPreguntar& p, std::function<void(Resultado<bool>)> fin) {
  // Any type other than "warning" and "error", the default "info" included, is shown as a
  // question.
  GtkMessageType tipo = p.tipo == "warning" ? GTK_MESSAGE_WARNING
                        : p.tipo == "error" ? GTK_MESSAGE_ERROR
                                            : GTK_MESSAGE_QUESTION;
  // The product name replaces a missing title only; an empty title is kept. The small callback
  // turns the plain bool into a successful Resultado.
  mensaje_modal(padre_, tipo, p.titulo.value_or("Halvenkit Data"), p.mensaje, p.aceptar, p.cancelar,
                [fin](bool si) { fin(si); });
}

}  // namespace hk::ventana
