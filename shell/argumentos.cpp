/*
 * Turns a command's JSON arguments into typed values, or into an error text that names both key
 * and command. The readers for text, path and flag pass a reading function to the header's
 * templates, which fetch the value through arg_requerido or arg_opcional and wrap the reading
 * function's own error with argumento_invalido.
 */
#include "argumentos.h"

namespace hk {

Fallo argumento_invalido(std::string_view cmd, std::string_view clave, std::string_view motivo) {
  return fallo("invalid args `" + std::string(clave) + "` for command `" + std::string(cmd) +
               "`: " + std::string(motivo));
}

Resultado<const json*> arg_requerido(const json& args, std::string_view cmd, std::string_view clave) {
  if (args.is_object()) {
    auto it = args.find(std::string(clave));
    // The pointer leads into args, so args must outlive it. A key holding null counts as present
    // here.
    if (it != args.end()) return &*it;
  }
  // Arguments that are no object end here too, just like an absent key.
  return argumento_invalido(cmd, clave, "command " + std::string(cmd) + " missing required key " + std::string(clave));
}

const json* arg_opcional(const json& args, std::string_view clave) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(std::string(clave));
  if (it == args.end() || it->is_null()) return nullptr;
  return &*it;
}

Resultado<std::string> arg_texto(const json& args, std::string_view cmd, std::string_view clave) {
  return arg_registro<std::string>(args, cmd, clave, leer_texto);
}

Resultado<std::optional<std::string>> arg_texto_opcional(const json& args, std::string_view cmd,
                                                         std::string_view clave) {
  return arg_registro_opcional<std::string>(args, cmd, clave, leer_texto);
}

Resultado<std::string> arg_ruta(const json& args, std::string_view cmd, std::string_view clave) {
  return arg_registro<std::string>(args, cmd, clave, leer_ruta);
}

Resultado<bool> arg_bandera(const json& args, std::string_view cmd, std::string_view clave) {
  return arg_registro<bool>(args, cmd, clave, leer_bandera);
}

}  // namespace hk
