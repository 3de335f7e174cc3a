// The page's commands: a table from name to work, filled by each group of commands, and the
// helpers every command uses to take the engine lock and write its answer.
#pragma once

#include <functional>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "app.h"
#include "json_lector.h"

namespace hk {

// A command's answer: the JSON value, or the error text.
using Respuesta = Resultado<json>;
using Comando = std::function<Respuesta(App&, const json& args)>;

class TablaComandos {
 public:
  void agregar(std::string nombre, Comando c) { comandos_[std::move(nombre)] = std::move(c); }
  const Comando* buscar(std::string_view nombre) const {
    auto it = comandos_.find(nombre);
    return it == comandos_.end() ? nullptr : &it->second;
  }
  // A command that runs as a task off the caller's thread and answers from there. It takes
  // neither lock; it may read only what of `App` never changes.
  void agregar_tarea(std::string nombre, Comando c) { tareas_[std::move(nombre)] = std::move(c); }
  const Comando* buscar_tarea(std::string_view nombre) const {
    auto it = tareas_.find(nombre);
    return it == tareas_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Comando, std::less<>> comandos_;
  std::map<std::string, Comando, std::less<>> tareas_;
};

// Each group registers its commands.
void registrar_comandos_archivos(TablaComandos& t);      // hojas, abrir, vista, cerrar
void registrar_comandos_preferencias(TablaComandos& t);  // preferencias, guardar_preferencias
void registrar_comandos_desarrollo(TablaComandos& t);    // archivos_iniciales and the inert hooks
void registrar_comandos_union(TablaComandos& t);         // analizar, unir
void registrar_comandos_exportar(TablaComandos& t);      // previa_mask, exportar
void registrar_comandos_soporte(TablaComandos& t);       // info_sistema, enviar_ticket (a task)
void registrar_comandos_phi(TablaComandos& t);           // phi
void registrar_comandos_comparar(TablaComandos& t);      // comparar, exportar_comparacion

// Runs `trabajo(Sesion&)` under the engine lock (answering the poisoned-lock sentence when the
// lock is poisoned), releases the lock, then writes the result with `escribir`. Running out of
// memory in the work is a failure like any other: it leaves the lock as it was, so that the
// next command runs.
template <class F, class W>
Respuesta con_motor(App& app, F&& trabajo, W&& escribir) {
  auto r = [&]() -> decltype(trabajo(std::declval<Sesion&>())) {
    auto g = bloquear_sesion(app);
    if (!g) return g.fallo();
    try {
      return trabajo(**g);
    } catch (const std::bad_alloc&) {
      return fallo_sin_memoria();
    }
  }();
  if (!r) return r.fallo();
  return escribir(*r);
}

}  // namespace hk
