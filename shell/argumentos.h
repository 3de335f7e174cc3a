// Reading a command's arguments by key, with the shell's own error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json_lector.h"

namespace hk {

// "invalid args `{clave}` for command `{cmd}`: {motivo}"
Fallo argumento_invalido(std::string_view cmd, std::string_view clave, std::string_view motivo);

// The value under `clave`, or the missing-key error.
Resultado<const json*> arg_requerido(const json& args, std::string_view cmd, std::string_view clave);
// The value under `clave`, or null when absent or null.
const json* arg_opcional(const json& args, std::string_view clave);

Resultado<std::string> arg_texto(const json& args, std::string_view cmd, std::string_view clave);
Resultado<std::optional<std::string>> arg_texto_opcional(const json& args, std::string_view cmd,
                                                         std::string_view clave);
// A path (leer_ruta): a text without a NUL character.
Resultado<std::string> arg_ruta(const json& args, std::string_view cmd, std::string_view clave);
Resultado<bool> arg_bandera(const json& args, std::string_view cmd, std::string_view clave);

// A record (or list) read by `leer`, which answers Resultado<T>.
template <class T, class F>
Resultado<T> arg_registro(const json& args, std::string_view cmd, std::string_view clave, F&& leer) {
  auto v = arg_requerido(args, cmd, clave);
  if (!v) return v.fallo();
  Resultado<T> r = leer(**v);
  if (!r) return argumento_invalido(cmd, clave, r.error());
  return r;
}

// The same, where absent or null means none.
template <class T, class F>
Resultado<std::optional<T>> arg_registro_opcional(const json& args, std::string_view cmd, std::string_view clave,
                                                  F&& leer) {
  const json* v = arg_opcional(args, clave);
  if (!v) return std::optional<T>();
  Resultado<T> r = leer(*v);
  if (!r) return argumento_invalido(cmd, clave, r.error());
  return std::optional<T>(std::move(*r));
}

}  // namespace hk
