// leer_natural reads what std::from_chars reads: the same value, or the same refusal with the
// value untouched, on every edge (no digit, signs, spaces, overflow by one, long runs of zeros)
// and on random texts (fixed seed).
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "leer/libro/numero_natural.h"

namespace hk {
namespace {

// Uses std::from_chars as the reference, once with an explicit end and once with a null end, where
// the text runs up to its NUL. Success means that some leading number was read, not that the whole
// text was: "1A" gives 1.
template <class T>
void comparar(const std::string& s, const std::string& que) {
  // from_chars leaves its target alone when it fails, so starting all of them at 7 lets the same
  // comparison prove that a refusal changes nothing.
  T a = 7, b = 7, c = 7;
  const bool ok = std::from_chars(s.data(), s.data() + s.size(), a).ec == std::errc();
  EXPECT_EQ(leer_natural(s.data(), s.data() + s.size(), b), ok) << que << " \"" << s << "\"";
  EXPECT_EQ(b, a) << que << " \"" << s << "\"";
  // Up to the NUL that ends the text.
  const size_t nul = std::strlen(s.c_str());
  // A text with a NUL inside is shorter in this form: of the five bytes "12", NUL, "34", only "12"
  // is seen.
  T d = 7;
  const bool ok_c = std::from_chars(s.c_str(), s.c_str() + nul, d).ec == std::errc();
  EXPECT_EQ(leer_natural(s.c_str(), nullptr, c), ok_c) << que << " \"" << s << "\"";
  EXPECT_EQ(c, d) << que << " \"" << s << "\"";
}

// 4294967296 is the first value too large for 32 bits yet fits in 64, and 18446744073709551616 is
// too large for both. The long run of zeros has more digits than any 64-bit value but still reads
// as 12. Digits of other scripts do not count as digits.
TEST(NumeroNatural, DaLoQueDaFromChars) {
  const std::vector<std::string> casos = {"",
                                          "0",
                                          "7",
                                          "42",
                                          "A1",
                                          "1A",
                                          " 1",
                                          "1 ",
                                          "+1",
                                          "-1",
                                          "00000000000000000000000000012",
                                          "4294967295",
                                          "4294967296",
                                          "4294967294x",
                                          "18446744073709551615",
                                          "18446744073709551616",
                                          "99999999999999999999999",
                                          "1048576",
                                          "١٢",
                                          "１２",
                                          "12\xD9\xA1",
                                          std::string("12\0"
                                                      "34",
                                                      5),
                                          "0x10",
                                          "1.5",
                                          "1e3"};
  for (const auto& s : casos) {
    comparar<uint64_t>(s, "u64");
    comparar<uint32_t>(s, "u32");
  }
  const uint32_t semilla = 4242;
  std::mt19937 g(semilla);
  // Digits fill 16 of the 21 places, with extra nines to reach overflow and extra zeros for long
  // leading runs. The rest are characters that stop or refuse a number.
  const char alfabeto[] = "0123456789999000 +-xA";
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    // Lengths run from 0 to 23, past the 20 digits of the largest 64-bit value. The "- 1" leaves
    // out the array's closing NUL.
    for (int k = static_cast<int>(g() % 24); k > 0; --k) s += alfabeto[g() % (sizeof alfabeto - 1)];
    SCOPED_TRACE("seed " + std::to_string(semilla) + ", case " + std::to_string(i));
    comparar<uint64_t>(s, "u64");
    comparar<uint32_t>(s, "u32");
    // Stops at the first bad case instead of reporting thousands; the trace above gives its seed
    // and index.
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace hk
