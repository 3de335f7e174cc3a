/*
 * Decodes through an intermediate UTF-16 buffer, with a second pass when the first finds it too
 * small.
 */
#include "base/conversor_icu.h"

#include <vector>

#include "base/utf16.h"

namespace hk {

ConversorIcu abrir_conversor_icu(const std::string& nombre) {
  UErrorCode e = U_ZERO_ERROR;
  ConversorIcu c(ucnv_open(nombre.c_str(), &e));
  if (U_FAILURE(e)) c.reset();
  return c;
}

bool decodificar_icu(UConverter* c, std::string_view bytes, std::string& destino) {
  if (bytes.empty()) return true;
  std::vector<UChar> u(bytes.size() + 1);
  auto convertir = [&] {
    UErrorCode e = U_ZERO_ERROR;
    // Drops any state left by an earlier call, so the second pass also starts from the first byte.
    ucnv_reset(c);
    int32_t n = ucnv_toUChars(c, u.data(), static_cast<int32_t>(u.size()), bytes.data(),
                              static_cast<int32_t>(bytes.size()), &e);
    return std::pair(e, n);
  };
  auto [e, n] = convertir();
  // On overflow ICU answers the full length it needs; one more unit leaves room for the
  // terminator.
  if (e == U_BUFFER_OVERFLOW_ERROR && n > 0) {
    u.resize(static_cast<size_t>(n) + 1);
    std::tie(e, n) = convertir();
  }
  if (U_FAILURE(e) || n < 0) return false;
  anexar_utf16(destino, static_cast<size_t>(n), [&](size_t i) { return static_cast<char32_t>(u[i]); });
  return true;
}

}  // namespace hk
