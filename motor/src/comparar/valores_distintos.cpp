/*
 * Decides whether two cell texts differ by trying readings in a fixed order: identical bytes,
 * number, date, logical word, then plain text. A reading settles the pair only when both sides
 * have it; "12.50" against "abc" falls through to the next one. Pairs with an absent or blank side
 * skip these readings and count as a change unless both are absent or byte-identical.
 */
#include "comparar/valores_distintos.h"

#include <string>

#include "base/unicode.h"
#include "comparar/fecha_leida.h"
#include "comparar/numero_normalizado.h"

namespace hk {

namespace {

bool en_blanco(std::string_view t) { return recortar_blancos(t).empty(); }

// "true" or "false" after trimming and lower-casing; empty otherwise.
std::string palabra_logica(std::string_view t) {
  std::string m = minusculas(recortar_blancos(t));
  return m == "true" || m == "false" ? m : std::string();
}

}  // namespace

bool es_palabra_nula(std::optional<std::string_view> texto) {
  if (!texto) return false;
  std::string m = minusculas(recortar_blancos(*texto));
  return m == "-" || m == "n/a" || m == "null" || m == "none";
}

bool valores_distintos(std::optional<std::string_view> a, std::optional<std::string_view> b,
                       ContadoresEquivalencia& contadores) {
  if (!a && !b) return false;
  if (a && b && !en_blanco(*a) && !en_blanco(*b)) {
    if (*a == *b) return false;
    auto na = normalizar_numero(*a);
    if (na) {
      auto nb = normalizar_numero(*b);
      if (nb) return *na != *nb;
    }
    auto fa = normalizar_fecha(*a);
    if (fa) {
      auto fb = normalizar_fecha(*b);
      if (fb) return *fa != *fb;
    }
    std::string la = palabra_logica(*a);
    if (!la.empty()) {
      std::string lb = palabra_logica(*b);
      if (!lb.empty()) return la != lb;
    }
    // Nothing is trimmed here, so "Ana" and "ANA" add 1 while "Ana" and "ANA " do not; the pair is
    // a change either way.
    if (minusculas(*a) == minusculas(*b)) ++contadores.solo_mayusculas;
    return true;
  }
  if (a && b && *a == *b) return false;
  // One side absent or blank: always a change.
  bool a_blanco = a && en_blanco(*a);
  if (a_blanco && es_palabra_nula(b)) {
    ++contadores.vacio_vs_nulo;
  } else if (a && b && !en_blanco(*b)) {
    // A blank against a value: no counter.
  } else if (es_palabra_nula(a)) {
    ++contadores.vacio_vs_nulo;
  } else if (!a && es_palabra_nula(b)) {
    ++contadores.vacio_vs_nulo;
  }
  return true;
}

}  // namespace hk
