/*
 * Joins strerror's text and the number: 2 ends in "(os error 2)".
 */
#include "base/error_so.h"

#include <cstring>

#include "base/unicode.h"

namespace hk {

std::string error_so(int numero) {
  return utf8_reparar(std::strerror(numero)) + " (os error " + std::to_string(numero) + ")";
}

}  // namespace hk
