// Reading command records from JSON values: members by name or by position, defaults for
// missing members, and one error text for the first problem.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/resultado.h"

namespace hk {

using json = nlohmann::ordered_json;

// How an unexpected value is named in error texts: string "x", integer `5`, null, …
std::string describir_valor(const json& v);

// "invalid type: {}, expected {}" for this value.
Fallo tipo_invalido(const json& v, std::string_view esperado);

Resultado<std::string> leer_texto(const json& v);
// A path: a text without a NUL character, which the system would take as the path's end (so
// "notes.txt\0.csv" would name notes.txt). Every path read from a message goes through here.
Resultado<std::string> leer_ruta(const json& v);
Resultado<bool> leer_bandera(const json& v);
// A whole number from 0 to 2^64 - 1; 1000.0 and 1e3 are not counts.
Resultado<uint64_t> leer_cuenta(const json& v);
// A text of exactly one character.
Resultado<char32_t> leer_caracter(const json& v);

// A JSON array read element by element.
template <class T, class F>
Resultado<std::vector<T>> leer_lista(const json& v, F&& leer_elemento) {
  if (!v.is_array()) return tipo_invalido(v, "a sequence");
  std::vector<T> r;
  r.reserve(v.size());
  for (const auto& e : v) {
    Resultado<T> x = leer_elemento(e);
    if (!x) return x.fallo();
    r.push_back(std::move(*x));
  }
  return r;
}

// An enumeration: one of `nombres` (exact), or a one-member object {"name": null}. Answers
// the value's index.
Resultado<size_t> leer_enumeracion(const json& v, std::span<const std::string_view> nombres);

// One member of a record: its name, whether it must be present, and how to read it into the
// record (members that may be missing keep what the record already holds: its default).
struct Miembro {
  std::string_view nombre;
  bool requerido;
  std::function<Resultado<void>(const json&)> leer;
};

// A member read by `leer` (which answers Resultado<T>) into `destino`.
template <class T, class F>
Miembro miembro(std::string_view nombre, bool requerido, T& destino, F leer) {
  return {nombre, requerido, [&destino, leer](const json& v) -> Resultado<void> {
            auto r = leer(v);
            if (!r) return r.fallo();
            destino = std::move(*r);
            return exito();
          }};
}

// Reads a record from an object (members by exact name, any order, others ignored) or from
// an array of its members in declaration order. `nombre` is the record's name text, such as
// "struct Plan".
Resultado<void> leer_registro(const json& v, std::string_view nombre, std::span<const Miembro> miembros);

// Checks a JSON text for an object member given twice: the name of the first one found.
std::optional<std::string> miembro_repetido(std::string_view texto);

}  // namespace hk
