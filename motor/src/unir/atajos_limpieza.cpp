#include "unir/atajos_limpieza.h"

#include "unir/expresion_limpieza.h"

namespace hk {

namespace {

// The pattern is tried only on values that hold `marca`: most keys are settled by the cheap test.
std::string coincide_con(std::string_view v, std::string_view marca, std::string_view patron) {
  return "CASE WHEN " + std::string(marca) + " THEN regexp_matches(" + std::string(v) + ", '" + std::string(patron) +
         "') ELSE false END";
}

}  // namespace

std::string puede_cambiar(std::string_view causa, std::string_view x) {
  // In the patterns, [^!-~] is any character that is not printable ASCII: blanks, control
  // characters and every non-ASCII character. It covers what trim removes (Unicode space
  // separators) and what date parsing skips before the first number (ASCII white space).
  std::string v = "CAST(" + std::string(x) + " AS VARCHAR)";
  // A text holds a non-ASCII character exactly when it has more bytes than characters.
  std::string no_ascii = "strlen(" + v + ") <> length(" + v + ")";
  // Every date format starts with a number followed by / or -; parsing skips white space first.
  std::string fecha = coincide_con(v, "contains(" + v + ", '/') OR contains(" + v + ", '-')", "^[^!-~]*[0-9]+[/-]");
  // Trimming is the first cleanup: it changes the value exactly when trim changes the raw text.
  if (causa == "espacios") return "trim(" + v + ") <> " + v;
  // Upper case changes only lower-case ASCII letters and non-ASCII characters.
  if (causa == "mayusculas") return "(" + no_ascii + " OR upper(" + v + ") <> " + v + ")";
  if (causa == "fechas") return fecha;
  // Both number shapes need a comma or an exponent letter (upper case may make an E).
  if (causa == "numeros")
    return "(contains(" + v + ", ',') OR contains(" + v + ", 'e') OR contains(" + v + ", 'E') OR " + no_ascii + ")";
  // Only a value with ".0" can end in a point followed by zeros; no other cleanup makes one.
  if (causa == "decimales") return "contains(" + v + ", '.0')";
  // A zero followed by a digit at the start: from the value itself, from a grouped number such
  // as 0,123, or from a parsed date with a year below 1000 (5-Jan-5 gives 0005-01-05).
  // The zero is the first printable ASCII character, so the value starts with it or with a
  // character that is not printable ASCII.
  if (causa == "ceros") {
    std::string primero = "ascii(" + v + ")";
    return "(" +
           coincide_con(
               v, "contains(" + v + ", '0') AND (" + primero + " = 48 OR NOT (" + primero + " BETWEEN 33 AND 126))",
               "^[^!-~]*0[0-9,]") +
           " OR " + fecha + ")";
  }
  return "true";
}

std::string expresion_limpieza_rapida(const Limpieza& l, std::string_view x, bool dia_primero) {
  std::string v = "CAST(" + std::string(x) + " AS VARCHAR)";
  // Trimming a value that is a null word gives NULL either way, so with `espacios` the trimmed
  // value is tested and kept.
  std::string t = l.espacios ? "trim(" + v + ")" : v;
  std::string nulo = "(contains(" + t + ", '-') OR contains(" + t + ", 'n') OR contains(" + t + ", 'N')) AND upper(" +
                     (l.espacios ? t : "trim(" + v + ")") + ") IN ('N/A', 'NULL', '-')";
  std::string e = "CASE WHEN " + nulo + " THEN NULL ELSE " + t + " END";
  // Trimming is done: the other steps follow as in the plain expression.
  Limpieza resto = l;
  resto.espacios = false;
  return limpieza_tras_nulos(resto, e, dia_primero);
}

}  // namespace hk
