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

}  // namespace hk
