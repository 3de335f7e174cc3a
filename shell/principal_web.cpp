// The test host: build/halvenkit-web [FILE...]. Serves the page and the command bridge on
// 127.0.0.1 under a random prefix, prints its base URL as one line, and stops at the end of
// its standard input or on SIGTERM. The files named are the program's start files.
// HALVENKIT_SOPORTE and HALVENKIT_CA point the support ticket elsewhere, for tests;
// HALVENKIT_ACTUALIZACIONES and HALVENKIT_CLAVE replace the update manifest's address and the
// public key (HALVENKIT_CA is trusted for updates too); HALVENKIT_RETRASO_ACTUALIZACION sets the
// milliseconds the page waits after its start-up before its automatic update check (3000 when
// unset). The window reads none of them.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <thread>

#include "abrir_motor.h"
#include "actualizacion/servicio_actualizacion.h"
#include "app.h"
#include "argumentos_inicio.h"
#include "contexto_app.h"
#include "senales_escritura.h"
#include "web/anfitrion_web.h"

int main(int argc, char** argv) {
  using namespace hk;
  // An update cut short is finished or undone before anything of the tree is used.
  if (auto r = actualizacion::recuperar_arbol_propio(); !r)
    std::cerr << "could not put the installation in order: " << r.error() << "\n";
  fijar_argumentos_inicio(std::vector<std::string>(argv, argv + argc));

  // SIGTERM and SIGINT are taken by one thread of their own; every thread started later
  // inherits the blocked mask.
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGTERM);
  sigaddset(&senales, SIGINT);
  pthread_sigmask(SIG_BLOCK, &senales, nullptr);
  ignorar_senales_de_escritura();

  auto sesion = abrir_motor();
  if (!sesion) {
    std::cerr << "could not start the engine: " << sesion.error() << "\n";
    return 101;
  }
  const ContextoApp contexto = construir_contexto();
  // For tests of the support ticket, as in the command runner: HALVENKIT_SOPORTE replaces the
  // service's base address and HALVENKIT_CA names one more certificate authority to trust.
  AjustesSoporte soporte;
  if (const char* b = std::getenv("HALVENKIT_SOPORTE"); b && *b) soporte.base = b;
  if (const char* ca = std::getenv("HALVENKIT_CA"); ca && *ca) soporte.autoridad_extra = ca;
  auto app = preparar_app(std::move(*sesion), std::move(soporte));
  if (!app) {
    std::cerr << "could not open Halvenkit Data: " << app.error() << "\n";
    return 101;
  }

  web::AnfitrionWeb anfitrion(**app, contexto);
  auto base = anfitrion.enlazar();
  if (!base) {
    std::cerr << "could not open Halvenkit Data: " << base.error() << "\n";
    return 101;
  }
  // Updates: the compiled settings, replaced for tests. This host never restarts itself.
  auto ajustes = actualizacion::ajustes_de_contexto(contexto);
  if (const char* u = std::getenv("HALVENKIT_ACTUALIZACIONES"); u && *u) ajustes.manifiesto = u;
  if (const char* k = std::getenv("HALVENKIT_CLAVE"); k && *k) ajustes.clave_publica = k;
  if (const char* ca = std::getenv("HALVENKIT_CA"); ca && *ca) ajustes.red.autoridad_extra = ca;
  if (const char* r = std::getenv("HALVENKIT_RETRASO_ACTUALIZACION"); r && *r) {
    std::string_view t(r);
    uint64_t ms = 0;
    auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), ms);
    if (ec != std::errc() || fin != t.data() + t.size()) {
      std::cerr << "HALVENKIT_RETRASO_ACTUALIZACION is not a whole number of milliseconds: " << t << "\n";
      return 101;
    }
    ajustes.retraso_comprobacion_ms = ms;
  }
  actualizacion::ServicioActualizacion actualizaciones(
      std::move(ajustes), contexto.paquete.version,
      [&](const std::string& nombre, const json& datos) { anfitrion.emitir(nombre, datos); },
      []() -> Resultado<void> {
        std::cerr << "restart asked for: the test host stays\n";
        return exito();
      });
  anfitrion.usar_actualizacion(&actualizaciones);
  std::cout << *base << "\n" << std::flush;

  std::thread([&] {
    int s = 0;
    sigwait(&senales, &s);
    anfitrion.detener();
  }).detach();
  std::thread([&] {
    char b[4096];
    while (true) {
      ssize_t n = ::read(STDIN_FILENO, b, sizeof b);
      if (n == 0 || (n < 0 && errno != EINTR)) break;
    }
    anfitrion.detener();
  }).detach();

  anfitrion.servir();
  std::fflush(nullptr);
  // The helper threads may still wait on standard input or a signal: end without unwinding.
  _exit(0);
}
