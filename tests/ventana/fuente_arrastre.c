/* A drag source for the window tests: a small window at (1310, 20) whose content drags the
 * files named on its command line as a text/uri-list, as a file manager does. It says on its
 * standard output, one line each, when a drag begins ("empieza"), when the window under the
 * pointer first accepts it ("acepta"), and when the drag ends ("termina"), so that a test can
 * wait for each of them.
 *   fuente_arrastre FILE... */
#include <gtk/gtk.h>
#include <stdio.h>

static gchar **uris;
static GdkDragContext *arrastre;
static gboolean aceptado;

static void decir(const char *linea) {
  printf("%s\n", linea);
  fflush(stdout);
}

static void dar_datos(GtkWidget *w, GdkDragContext *c, GtkSelectionData *s, guint info, guint t, gpointer d) {
  (void)w; (void)c; (void)info; (void)t; (void)d;
  gtk_selection_data_set_uris(s, uris);
}

/* The target's answer reaches the source as the drag's selected action. */
static gboolean mirar_accion(gpointer d) {
  (void)d;
  if (arrastre == NULL) return G_SOURCE_REMOVE;
  if (!aceptado && gdk_drag_context_get_selected_action(arrastre) != 0) {
    aceptado = TRUE;
    decir("acepta");
  }
  return G_SOURCE_CONTINUE;
}

static void empieza(GtkWidget *w, GdkDragContext *c, gpointer d) {
  (void)w; (void)d;
  arrastre = c;
  aceptado = FALSE;
  decir("empieza");
  g_timeout_add(20, mirar_accion, NULL);
}

static void termina(GtkWidget *w, GdkDragContext *c, gpointer d) {
  (void)w; (void)c; (void)d;
  mirar_accion(NULL);
  arrastre = NULL;
  decir("termina");
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  uris = g_new0(gchar *, (gsize)argc);
  for (int i = 1; i < argc; i++) uris[i - 1] = g_filename_to_uri(argv[i], NULL, NULL);
  GtkWidget *w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w), "fuente");
  gtk_window_set_default_size(GTK_WINDOW(w), 80, 80);
  gtk_window_move(GTK_WINDOW(w), 1310, 20);
  GtkWidget *caja = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(w), caja);
  gtk_drag_source_set(caja, GDK_BUTTON1_MASK, NULL, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(caja);
  g_signal_connect(caja, "drag-data-get", G_CALLBACK(dar_datos), NULL);
  g_signal_connect(caja, "drag-begin", G_CALLBACK(empieza), NULL);
  g_signal_connect(caja, "drag-end", G_CALLBACK(termina), NULL);
  g_signal_connect(w, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(w);
  gtk_main();
  return 0;
}
