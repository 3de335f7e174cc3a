// The application state: the preferences file's path, the engine session behind the engine
// lock and the current preferences behind the preferences lock. Each lock carries a poisoned
// mark, set when work ends abnormally while holding it, that stays until the program ends.
#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>

#include "base/resultado.h"
#include "base/sesion.h"
#include "preferencias.h"
#include "soporte.h"
#include "tareas.h"

namespace hk {

inline constexpr const char* kMensajeEnvenenado =
    "Something went wrong inside Halvenkit Data. Please close it and open it again.";

// A value behind a mutual-exclusion lock with a poisoned mark.
template <class T>
class Cerrojo {
 public:
  explicit Cerrojo(T valor) : valor_(std::move(valor)) {}

  // Exclusive access; marks the lock poisoned when released while an exception unwinds.
  class Guarda {
   public:
    explicit Guarda(Cerrojo& c) : c_(&c), lock_(c.m_), excepciones_(std::uncaught_exceptions()) {}
    Guarda(Guarda&& o) noexcept : c_(o.c_), lock_(std::move(o.lock_)), excepciones_(o.excepciones_) { o.c_ = nullptr; }
    Guarda& operator=(Guarda&&) = delete;
    ~Guarda() {
      if (c_ && lock_.owns_lock() && std::uncaught_exceptions() > excepciones_) c_->envenenado_ = true;
    }
    T& operator*() const { return c_->valor_; }
    T* operator->() const { return &c_->valor_; }
    bool envenenado() const { return c_->envenenado_; }

   private:
    Cerrojo* c_;
    std::unique_lock<std::mutex> lock_;
    int excepciones_;
  };

  Guarda tomar() { return Guarda(*this); }

 private:
  std::mutex m_;
  bool envenenado_ = false;
  T valor_;
};

using GuardaSesion = Cerrojo<Sesion>::Guarda;

struct App {
  App(std::filesystem::path ruta, Sesion s, Preferencias p, AjustesSoporte ajustes_soporte = {})
      : ruta_preferencias(std::move(ruta)),
        sesion(std::move(s)),
        prefs(std::move(p)),
        soporte(std::move(ajustes_soporte)) {}
  const std::filesystem::path ruta_preferencias;
  Cerrojo<Sesion> sesion;
  Cerrojo<Preferencias> prefs;
  // Where support tickets go: the program's own service unless the host program said otherwise.
  const AjustesSoporte soporte;
  // The commands that run off the caller's thread; declared last, so that every task has ended
  // before the rest of the state goes away.
  Tareas tareas;
};

// The engine lock, or the poisoned-lock sentence.
Resultado<GuardaSesion> bloquear_sesion(App& app);
// A copy of the current preferences; the factory ones when the lock is poisoned.
Preferencias preferencias_actuales(App& app);

// The per-user application folder: $XDG_CONFIG_HOME (else ~/.config) joined with the
// application identifier.
Resultado<std::filesystem::path> carpeta_usuario();
// Reads "preferencias.json"; any problem gives the factory preferences. Always sanitized.
Preferencias cargar_preferencias(const std::filesystem::path& ruta);
// The set-up step: finds the per-user folder, loads the preferences and builds the state.
// `soporte` is where support tickets go (the program's own service by default).
Resultado<std::unique_ptr<App>> preparar_app(Sesion sesion, AjustesSoporte soporte = {});

}  // namespace hk
