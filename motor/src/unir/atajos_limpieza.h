// Cheap per-value tests that tell whether a key cleanup can change a value at all.
//
// Each test is a necessary condition on the raw key value: when it is false, the cleanup leaves
// the value exactly as it reaches it, whichever of the other cleanups run before it. So a value
// that fails the date test can skip the costly date parsing, and a cleanup whose test fails for
// every key of both sides can be left out of a count without changing any cleaned key.
#pragma once

#include <string>
#include <string_view>

#include "unir/limpieza.h"

namespace hk {

// SQL condition over the raw key expression `x` (already quoted): true when the cleanup named
// `causa` might change the value; false, or NULL for a NULL value, when it cannot. Any name
// that is no cleanup's gives "true".
std::string puede_cambiar(std::string_view causa, std::string_view x);

// The same value as expresion_limpieza (l, x, dia_primero) for every value, written to cost
// less: the null words are looked for only in values holding a hyphen or an N (every null word
// does, and no other character becomes one in upper case), and with `espacios` the value is
// trimmed once.
std::string expresion_limpieza_rapida(const Limpieza& l, std::string_view x, bool dia_primero);

}  // namespace hk
