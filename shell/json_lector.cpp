/*
 * Checks JSON values against expected shapes and turns them into C++ values, or into an error text
 * that names what was found and what was expected. The scalar readers are plugged into Miembro
 * entries, and leer_registro drives those entries over an object or an array, writing straight
 * into the caller's record. miembro_repetido works on the raw text instead, because a parsed
 * object no longer shows that a name was given twice.
 */
#include "json_lector.h"

#include <set>

#include "base/unicode.h"

namespace hk {

namespace {

// Quotes and escapes the text as JSON; the replace handler keeps dump from throwing on invalid
// UTF-8.
std::string cita(const std::string& s) { return json(s).dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string describir_valor(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer: return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case json::value_t::string: return "string " + cita(v.get_ref<const std::string&>());
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    // Binary and discarded values end up here.
    default: return "value";
  }
}

Fallo tipo_invalido(const json& v, std::string_view esperado) {
  return fallo("invalid type: " + describir_valor(v) + ", expected " + std::string(esperado));
}

Resultado<std::string> leer_texto(const json& v) {
  if (!v.is_string()) return tipo_invalido(v, "a string");
  return v.get<std::string>();
}

Resultado<std::string> leer_ruta(const json& v) {
  if (!v.is_string()) return tipo_invalido(v, "a path");
  const std::string& s = v.get_ref<const std::string&>();
  if (s.find('\0') != std::string::npos) return fallo("a path can't hold a NUL character", TipoFallo::entrada);
  return s;
}

Resultado<bool> leer_bandera(const json& v) {
  if (!v.is_boolean()) return tipo_invalido(v, "a boolean");
  return v.get<bool>();
}

// The parser stores non-negative whole numbers as unsigned, but values built in code may be
// signed, so both kinds are accepted. -1 is an invalid value, while 1000.0 is stored as a float
// and is an invalid type.
Resultado<uint64_t> leer_cuenta(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) {
    if (v.get<int64_t>() < 0) return fallo("invalid value: " + describir_valor(v) + ", expected u64");
    return static_cast<uint64_t>(v.get<int64_t>());
  }
  return tipo_invalido(v, "u64");
}

Resultado<char32_t> leer_caracter(const json& v) {
  if (!v.is_string()) return tipo_invalido(v, "a character");
  const std::string& s = v.get_ref<const std::string&>();
  // One code point: its UTF-8 length must be the whole text.
  size_t largo = 0;
  if (!s.empty()) {
    // The first byte alone suggests the length; utf8_valido below has to confirm the bytes, since
    // a stray continuation byte such as 0x80 also gets 2 here.
    unsigned char c = static_cast<unsigned char>(s[0]);
    largo = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
  if (s.empty() || largo != s.size() || !utf8_valido(s))
    return fallo("invalid value: " + describir_valor(v) + ", expected a character");
  char32_t cp = static_cast<unsigned char>(s[0]);
  if (largo > 1) {
    // Keeps the payload bits of the first byte, then appends six per following byte. For "é" (C3
    // A9) the length is 2: 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
    cp &= (0xFFu >> (largo + 1));
    for (size_t i = 1; i < largo; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
  }
  return cp;
}

// Both forms share one lookup, so an unknown name gives the same error in each. In the object form
// the name is checked before its value, which must be null.
Resultado<size_t> leer_enumeracion(const json& v, std::span<const std::string_view> nombres) {
  std::string lista = "one of ";
  for (size_t i = 0; i < nombres.size(); ++i) {
    if (i) lista += ", ";
    lista += "`" + std::string(nombres[i]) + "`";
  }
  auto buscar = [&](const std::string& t) -> Resultado<size_t> {
    for (size_t i = 0; i < nombres.size(); ++i)
      if (nombres[i] == t) return i;
    return fallo("unknown variant `" + t + "`, expected " + lista);
  };
  if (v.is_string()) return buscar(v.get<std::string>());
  if (v.is_object()) {
    if (v.size() != 1) return fallo("invalid value: map, expected map with a single key");
    auto it = v.begin();
    auto r = buscar(it.key());
    if (!r) return r;
    if (!it.value().is_null()) return tipo_invalido(it.value(), "unit variant");
    return r;
  }
  return tipo_invalido(v, "string or map");
}

// Members are written as they are read, so after a failure the record may be partly filled and
// must be dropped.
Resultado<void> leer_registro(const json& v, std::string_view nombre, std::span<const Miembro> miembros) {
  if (v.is_object()) {
    std::vector<bool> vistos(miembros.size(), false);
    // Errors surface in the object's own order, and a missing member is reported only once every
    // present one has been read. An explicit null counts as present and goes to the member's
    // reader.
    for (auto it = v.begin(); it != v.end(); ++it) {
      for (size_t i = 0; i < miembros.size(); ++i) {
        if (miembros[i].nombre == it.key()) {
          HK_PROBAR(miembros[i].leer(it.value()));
          vistos[i] = true;
          break;
        }
      }
    }
    for (size_t i = 0; i < miembros.size(); ++i)
      if (!vistos[i] && miembros[i].requerido) return fallo("missing field `" + std::string(miembros[i].nombre) + "`");
    return exito();
  }
  if (v.is_array()) {
    std::string con_elementos = std::string(nombre) + " with " + std::to_string(miembros.size()) + " elements";
    // With three members of which the last is optional, two elements are enough, while one fails
    // with "invalid length 1".
    for (size_t i = 0; i < miembros.size(); ++i) {
      if (i >= v.size()) {
        if (miembros[i].requerido)
          return fallo("invalid length " + std::to_string(v.size()) + ", expected " + con_elementos);
        continue;
      }
      HK_PROBAR(miembros[i].leer(v[i]));
    }
    // Unlike unknown names in an object, surplus elements are refused.
    if (v.size() > miembros.size())
      return fallo("invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    return exito();
  }
  return tipo_invalido(v, nombre);
}

namespace {

// Walks a JSON text and notes the first object member whose name repeats within its object.
struct BuscaRepetidos : nlohmann::json_sax<json> {
  // One set of names per open object, innermost last. Arrays need no entry, since names belong to
  // objects only.
  std::vector<std::set<std::string>> pila;
  std::optional<std::string> repetido;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    pila.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    if (!pila.back().insert(k).second) {
      repetido = k;
      return false;
    }
    return true;
  }
  bool end_object() override {
    pila.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

// `{"a":{"b":1},"b":2}` has no repeat, because each object has its own set. Malformed text gives
// no error here, only a repeat found before the break, and text after the first value is not
// examined.
std::optional<std::string> miembro_repetido(std::string_view texto) {
  BuscaRepetidos sax;
  json::sax_parse(texto, &sax, json::input_format_t::json, false);
  return sax.repetido;
}

}  // namespace hk
