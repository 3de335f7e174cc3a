// The program: opens the engine, builds the application context on a thread of its own,
// prepares the application state, opens the window "main" and runs its event loop. The
// command line is not read here: its files reach the page through `archivos_iniciales`.
#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>

#include "abrir_motor.h"
#include "actualizacion/servicio_actualizacion.h"
#include "app.h"
#include "argumentos_inicio.h"
#include "contexto_app.h"
#include "senales_escritura.h"
#include "ventana/ventana_principal.h"

namespace {

[[noreturn]] void fatal(const std::string& texto) {
  std::cerr << texto << "\n" << std::flush;
  std::_Exit(101);
}

// What the set-up step and the command handler need, gathered before the window is built.
struct Constructor {
  std::optional<hk::Sesion> sesion;  // taken over by the set-up step
  std::unique_ptr<hk::App> app;
};

struct TrabajoContexto {
  std::unique_ptr<hk::ContextoApp> contexto;
  bool fallo = false;
};

void* construir_en_hilo(void* datos) {
  auto* t = static_cast<TrabajoContexto*>(datos);
  try {
    t->contexto = std::make_unique<hk::ContextoApp>(hk::construir_contexto());
  } catch (...) {
    t->fallo = true;
  }
  return nullptr;
}

// Runs `construir_contexto` on a new thread with an 8 MiB stack and waits for it.
std::unique_ptr<hk::ContextoApp> contexto_en_hilo() {
  pthread_attr_t atributos;
  int e = pthread_attr_init(&atributos);
  if (e == 0) e = pthread_attr_setstacksize(&atributos, 8u * 1024u * 1024u);
  TrabajoContexto t;
  pthread_t hilo;
  if (e == 0) e = pthread_create(&hilo, &atributos, &construir_en_hilo, &t);
  if (e != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(e));
  pthread_attr_destroy(&atributos);
  pthread_join(hilo, nullptr);
  if (t.fallo || !t.contexto) fatal("creating the application context failed during creation");
  return std::move(t.contexto);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace hk;
  // 0. An update cut short is finished or undone before anything of the tree is used.
  if (auto r = actualizacion::recuperar_arbol_propio(); !r)
    std::cerr << "could not put the installation in order: " << r.error() << "\n";
  fijar_argumentos_inicio(std::vector<std::string>(argv, argv + argc));
  ignorar_senales_de_escritura();

  // 1. The engine.
  auto sesion = abrir_motor();
  if (!sesion) fatal("could not start the engine: " + sesion.error());

  // 2-5. The shell's builder: the native dialogs belong to the window; the set-up step takes
  // the session; the command handler is the dispatcher, reached through the window's bridge.
  Constructor constructor;
  constructor.sesion.emplace(std::move(*sesion));

  // 6. The application context.
  std::unique_ptr<ContextoApp> contexto = contexto_en_hilo();

  // 7. The application: the window system, the set-up step, the window "main".
  int argc_gtk = 1;
  char** argv_gtk = argv;
  if (!gtk_init_check(&argc_gtk, &argv_gtk)) fatal("could not open Halvenkit Data: cannot open the display");
  g_set_prgname(contexto->paquete.nombre_programa.c_str());
  g_set_application_name(contexto->paquete.nombre_producto.c_str());
  auto app = preparar_app(std::move(*constructor.sesion));
  constructor.sesion.reset();
  if (!app) fatal("could not open Halvenkit Data: " + app.error());
  constructor.app = std::move(*app);

  auto ventana = std::make_unique<ventana::VentanaPrincipal>(*constructor.app, *contexto);
  auto construida = ventana->construir();
  if (!construida) fatal("could not open Halvenkit Data: " + construida.error());
  // 7b. Updates from the compiled settings; a restart starts the installed program again with
  // the same start files and ends this one.
  auto ajustes = actualizacion::ajustes_de_contexto(*contexto);
  std::filesystem::path programa =
      ajustes.raiz ? *ajustes.raiz / ajustes.programa : actualizacion::programa_propio().value_or("");
  ventana::VentanaPrincipal* v = ventana.get();
  auto actualizaciones = std::make_unique<actualizacion::ServicioActualizacion>(
      std::move(ajustes), contexto->paquete.version,
      [v](const std::string& nombre, const json& datos) {
        // Progress comes from the download's thread; the page is reached on the window's.
        struct Evento {
          ventana::VentanaPrincipal* v;
          std::string nombre;
          json datos;
        };
        g_main_context_invoke(
            nullptr,
            +[](gpointer d) -> gboolean {
              std::unique_ptr<Evento> e(static_cast<Evento*>(d));
              e->v->emitir(e->nombre, e->datos);
              return G_SOURCE_REMOVE;
            },
            new Evento{v, nombre, datos});
      },
      [programa]() -> Resultado<void> {
        HK_PROBAR(actualizacion::lanzar_programa(programa, archivos_iniciales()));
        g_main_context_invoke(
            nullptr,
            +[](gpointer) -> gboolean {
              gtk_main_quit();
              return G_SOURCE_REMOVE;
            },
            nullptr);
        return exito();
      });
  ventana->usar_actualizacion(actualizaciones.get());
  ventana->mostrar();

  // 8. The event loop; closing the window ends it and the program.
  gtk_main();
  std::fflush(nullptr);
  std::_Exit(0);
}
