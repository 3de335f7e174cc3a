// Reading the unsigned whole number that the digits at the start of a text write, exactly as
// std::from_chars reads it in base 10, without its general machinery: the cell references,
// style numbers and string indexes of a sheet are read this way once per cell.
#pragma once

#include <limits>
#include <type_traits>

namespace hk {

// The number written by the run of ASCII digits at p (up to e; with e null, up to the first
// byte that is not a digit, a NUL ending the text). False, with `valor` untouched, when there
// is no digit at p or the number does not fit in T.
template <class T>
bool leer_natural(const char* p, const char* e, T& valor) {
  static_assert(std::is_unsigned_v<T>);
  auto digito = [](char c) { return c >= '0' && c <= '9'; };
  const char* q = p;
  if (e) {
    while (q < e && digito(*q)) ++q;
  } else {
    while (digito(*q)) ++q;
  }
  if (q == p) return false;
  while (p + 1 < q && *p == '0') ++p;  // leading zeros add nothing
  T n = 0;
  if (q - p <= std::numeric_limits<T>::digits10) {  // too few digits to overflow
    for (; p < q; ++p) n = static_cast<T>(n * 10 + static_cast<T>(*p - '0'));
    valor = n;
    return true;
  }
  constexpr T kMaximo = std::numeric_limits<T>::max();
  for (; p < q; ++p) {
    const T d = static_cast<T>(*p - '0');
    if (n > (kMaximo - d) / 10) return false;
    n = static_cast<T>(n * 10 + d);
  }
  valor = n;
  return true;
}

}  // namespace hk
