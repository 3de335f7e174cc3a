/*
 * Sorts number formats into plain numbers, dates and elapsed times by scanning the format code for
 * date letters outside quoted, escaped and bracketed parts, or by looking up a built-in number.
 * The scan stops at the first section's end, and an elapsed-time bracket decides at once.
 */
#include "leer/libro/formato_numero.h"

namespace hk {

namespace {

char bajo(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

ClaseFormato clasificar_formato(std::string_view codigo) {
  bool fecha = false;
  for (size_t i = 0; i < codigo.size(); ++i) {
    char c = codigo[i];
    if (c == ';') break;
    if (c == '"') {  // literal text
      auto fin = codigo.find('"', i + 1);
      if (fin == std::string_view::npos) break;
      i = fin;
      continue;
    }
    if (c == '\\' || c == '_' || c == '*') {  // escaped, spacing or fill character
      // Skips the character that follows too, so the "d" in "0\d" does not make a date.
      ++i;
      continue;
    }
    if (c == '[') {
      auto fin = codigo.find(']', i + 1);
      if (fin == std::string_view::npos) break;
      std::string_view dentro = codigo.substr(i + 1, fin - i - 1);
      // Brackets holding nothing but h, m and s mean elapsed time, as in "[h]:mm". Others are
      // skipped whole: the "d" in "[Red]0.00" must not count as a day.
      bool transcurrido = !dentro.empty();
      for (char d : dentro) {
        char b = bajo(d);
        if (b != 'h' && b != 'm' && b != 's') transcurrido = false;
      }
      if (transcurrido) return ClaseFormato::duracion;
      i = fin;
      continue;
    }
    char b = bajo(c);
    // "E+" and "E-" write an exponent (0.00E+00), not a date part.
    if (b == 'e' && i + 1 < codigo.size() && (codigo[i + 1] == '+' || codigo[i + 1] == '-')) {
      ++i;
      continue;
    }
    // "m" needs no telling apart as month or minute, since both give the same class.
    if (b == 'y' || b == 'd' || b == 'm' || b == 'h' || b == 's' || b == 'e') {
      // "General" holds an 'e' that is no era year.
      if (b == 'e' && i + 1 < codigo.size() && (bajo(codigo[i + 1]) == 'r' || bajo(codigo[i + 1]) == 'n')) {
        continue;
      }
      fecha = true;
    }
  }
  if (fecha) {
    // "General" alone, in any case, is a number.
    std::string_view g = "general";
    if (codigo.size() == g.size()) {
      bool es_general = true;
      for (size_t k = 0; k < g.size(); ++k)
        if (bajo(codigo[k]) != g[k]) es_general = false;
      if (es_general) return ClaseFormato::numero;
    }
    return ClaseFormato::fecha_hora;
  }
  return ClaseFormato::numero;
}

ClaseFormato clasificar_formato_id(uint32_t id) {
  if (id == 46) return ClaseFormato::duracion;
  if ((id >= 14 && id <= 22) || id == 45 || id == 47 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58))
    return ClaseFormato::fecha_hora;
  return ClaseFormato::numero;
}

}  // namespace hk
