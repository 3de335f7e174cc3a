/*
 * Bounds and parses the text of one command. leer_linea_entrada caps the memory a line can take
 * while it is still being read, and leer_json_entrada checks length, then nesting, then syntax, so
 * the costlier steps only see text that passed the earlier ones. Failures come back as values.
 */
#include "entrada_json.h"

namespace hk {

// Brackets are counted, not matched: `["[",{}]` gives 2, because the bracket inside the string is
// skipped.
std::size_t profundidad_json(std::string_view texto, std::size_t tope) {
  std::size_t nivel = 0, maximo = 0;
  bool en_texto = false, escape = false;
  for (char c : texto) {
    if (en_texto) {
      if (escape)
        escape = false;
      else if (c == '\\')
        escape = true;
      else if (c == '"')
        en_texto = false;
      continue;
    }
    if (c == '"') {
      en_texto = true;
    } else if (c == '[' || c == '{') {
      if (++nivel > maximo) maximo = nivel;
      if (maximo > tope) return maximo;
    } else if ((c == ']' || c == '}') && nivel > 0) {
      // The level is unsigned, so a stray closer at level 0 is ignored; decrementing there would
      // wrap.
      --nivel;
    }
  }
  return maximo;
}

Fallo entrada_demasiado_larga() {
  return fallo("The command is too long: the limit is " + std::to_string(kLargoMaximoEntrada / (1024 * 1024)) + " MB.");
}

Resultado<json> leer_json_entrada(std::string_view texto) {
  if (texto.size() > kLargoMaximoEntrada) return entrada_demasiado_larga();
  if (profundidad_json(texto, kProfundidadMaximaEntrada) > kProfundidadMaximaEntrada)
    return fallo("The command is nested too deeply: the limit is " + std::to_string(kProfundidadMaximaEntrada) +
                 " levels.");
  // With exceptions off, bad text yields a discarded value.
  json v = json::parse(texto, nullptr, false);
  if (v.is_discarded()) return fallo("The command is not valid JSON.");
  return v;
}

std::optional<Resultado<std::string>> leer_linea_entrada(std::istream& entrada) {
  std::string linea;
  bool larga = false, algo = false;
  std::streambuf* sb = entrada.rdbuf();
  for (;;) {
    int c = sb->sbumpc();
    if (c == std::char_traits<char>::eof()) {
      // sbumpc bypasses the stream's own state, so the end flag is set by hand.
      entrada.setstate(std::ios::eofbit);
      // A last line without a line feed is still answered.
      if (!algo) return std::nullopt;
      break;
    }
    algo = true;
    if (c == '\n') break;
    if (larga) continue;
    if (linea.size() == kLargoMaximoEntrada) {
      larga = true;
      // Swapping releases the buffer's memory, which clear() may keep.
      std::string().swap(linea);
      continue;
    }
    linea.push_back(static_cast<char>(c));
  }
  if (larga) return Resultado<std::string>(entrada_demasiado_larga());
  return Resultado<std::string>(std::move(linea));
}

}  // namespace hk
