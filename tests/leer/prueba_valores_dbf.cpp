/*
 * Checks how raw dBASE field values become text, and how bytes become UTF-8 under the code page
 * that a language driver byte selects. The field readers for decimals, dates, date-times and
 * logicals have three outcomes: a text, a null for a blank field, or an error for content that
 * does not fit. That is why the tests look at ok() first and at has_value() after it. Doubles and
 * currency have no blank form, so their result is just a text or an error.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "leer/dbase/pagina_codigos.h"
#include "leer/dbase/valores_dbf.h"

namespace hk::dbf {
namespace {

// The digits are kept as text: leading zeros, a plus sign, trailing zeros of the fraction and the
// minus of a zero go, and an exponent is written out, as in 2.50e1 to 25. All 18 digits of
// 123456789012345678 survive, which a double could not hold.
TEST(TextoDecimal, GuardaLasCifrasComoSeEscribieron) {
  const std::pair<const char*, const char*> casos[] = {
      {"42", "42"},
      {"  3.50", "3.5"},
      {"-0", "0"},
      {"-0.000", "0"},
      {"+5", "5"},
      {"1.1", "1.1"},
      {"123456789012345678", "123456789012345678"},
      {"-999999999999999999.99", "-999999999999999999.99"},
      {"10.", "10"},
      {"100", "100"},
      {"007.250", "7.25"},
      {".5", "0.5"},
      {"-.05", "-0.05"},
      {"1.5E+20", "150000000000000000000"},
      {"1E-07", "0.0000001"},
      {"2.50e1", "25"},
      {"0.1", "0.1"},
  };
  for (const auto& [entrada, esperado] : casos) {
    auto r = texto_decimal(entrada);
    ASSERT_TRUE(r.ok()) << entrada << ": " << r.error();
    ASSERT_TRUE(r->has_value()) << entrada;
    EXPECT_EQ(**r, esperado) << entrada;
  }
}

TEST(TextoDecimal, BlancoEsNuloYLoQueNoEsNumeroFalla) {
  for (const char* blanco : {"", "     ", "\0\0\0"}) {
    auto r = texto_decimal(std::string_view(blanco, std::strlen(blanco)));
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->has_value());
  }
  // Unlike a blank, these must fail and not turn into a null. "1e999" is well formed, but it is
  // refused as well.
  for (const char* malo : {"abc", "1.2.3", "-", ".", "1 2", "1e", "1e+", "**********", "1,5", "1e999"}) {
    auto r = texto_decimal(malo);
    ASSERT_FALSE(r.ok()) << malo;
    EXPECT_FALSE(r.error().empty());
  }
}

// Same plain notation as for decimals, without exponents. Doubles near 123456789012345678 lie 16
// apart, and the closest one is 123456789012345680.
TEST(TextoDoble, ReglaDeLosNumeros) {
  const std::pair<double, const char*> casos[] = {
      {42.0, "42"},
      {-0.0, "0"},
      {3.25, "3.25"},
      {0.1, "0.1"},
      {1.5e20, "150000000000000000000"},
      {1e-7, "0.0000001"},
      {123456789012345678.0, "123456789012345680"},
      {-7.5, "-7.5"},
  };
  for (const auto& [v, esperado] : casos) {
    auto r = texto_doble(v);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, esperado);
  }
  // Infinity and NaN have no decimal digits to write, so they are errors.
  EXPECT_FALSE(texto_doble(std::numeric_limits<double>::infinity()).ok());
  EXPECT_FALSE(texto_doble(std::numeric_limits<double>::quiet_NaN()).ok());
}

// The integer counts ten-thousandths: 123400 is 12.3400, written 12.34. The smallest int64_t is
// tested because its magnitude does not fit in the same type, so plainly negating it would
// overflow.
TEST(TextoMoneda, DecimalExactoDeLasDiezmilesimas) {
  EXPECT_EQ(texto_moneda(123400), "12.34");
  EXPECT_EQ(texto_moneda(-1), "-0.0001");
  EXPECT_EQ(texto_moneda(0), "0");
  EXPECT_EQ(texto_moneda(50000), "5");
  EXPECT_EQ(texto_moneda(std::numeric_limits<int64_t>::min()), "-922337203685477.5808");
  EXPECT_EQ(texto_moneda(std::numeric_limits<int64_t>::max()), "922337203685477.5807");
}

TEST(TextoFecha, FechasBlancosYErrores) {
  EXPECT_EQ(*texto_fecha("20240105").valor(), "2024-01-05");
  EXPECT_FALSE(texto_fecha("        ")->has_value());
  EXPECT_FALSE(texto_fecha("00000000")->has_value());
  // Also eight characters long, so the length alone cannot refuse it; the next one has only digits
  // but a month 13.
  EXPECT_FALSE(texto_fecha("2024-1-5").ok());
  EXPECT_FALSE(texto_fecha("20241305").ok());
}

TEST(TextoFechaHora, DiaJulianoYMilisegundos) {
  // Builds the eight-byte field: the Julian day number and then the milliseconds since midnight,
  // each as four bytes with the lowest first.
  const auto bytes = [](uint32_t dia, uint32_t ms) {
    std::string s(8, '\0');
    for (int k = 0; k < 4; ++k) {
      s[static_cast<size_t>(k)] = static_cast<char>((dia >> (8 * k)) & 0xFF);
      s[static_cast<size_t>(4 + k)] = static_cast<char>((ms >> (8 * k)) & 0xFF);
    }
    return s;
  };
  // 49,530,999 ms is 13:45:30.999. The fraction is cut, not rounded, so 23:59:59.999 below stays
  // on its own day.
  EXPECT_EQ(*texto_fecha_hora(bytes(2460315, 49530999)).valor(), "2024-01-05 13:45:30");
  EXPECT_EQ(*texto_fecha_hora(bytes(1721426, 0)).valor(), "0001-01-01 00:00:00");
  EXPECT_EQ(*texto_fecha_hora(bytes(2451545, 86399999)).valor(), "2000-01-01 23:59:59");
  EXPECT_FALSE(texto_fecha_hora(bytes(0, 0))->has_value());
  EXPECT_FALSE(texto_fecha_hora("        ")->has_value());
  // 86,400,000 ms is a whole day, one past the last valid value. Day 12 on the next line lies long
  // before year 1.
  EXPECT_FALSE(texto_fecha_hora(bytes(2460315, 86400000)).ok());
  EXPECT_FALSE(texto_fecha_hora(bytes(12, 0)).ok());
}

TEST(TextoLogico, VerdaderoFalsoEIndefinido) {
  for (char c : {'T', 't', 'Y', 'y'}) EXPECT_EQ(*texto_logico(c).valor(), "TRUE");
  for (char c : {'F', 'f', 'N', 'n'}) EXPECT_EQ(*texto_logico(c).valor(), "FALSE");
  // A question mark or a blank means not set, which is a null and not FALSE.
  for (char c : {'?', ' '}) EXPECT_FALSE(texto_logico(c)->has_value());
  EXPECT_FALSE(texto_logico('x').ok());
}

TEST(Decodificador, Windows1252ComoLaWeb) {
  auto d = Decodificador::para_controlador(0x03);
  ASSERT_TRUE(d.ok()) << d.error();
  std::string s;
  // 81, 8D, 8F, 90 and 9D have no character in Windows-1252; as on the web, they become the
  // control characters of the same number.
  d->decodificar("\xE9\x80\x81\x8D\x8F\x90\x9D\x9F", s);
  EXPECT_EQ(s, "é€\u0081\u008D\u008F\u0090\u009DŸ");
}

TEST(Decodificador, PaginasDeUnByteYDeVarios) {
  std::string s;
  auto d866 = Decodificador::para_controlador(0x65);
  ASSERT_TRUE(d866.ok()) << d866.error();
  d866->decodificar("\x8C\xAE\xE1\xAA\xA2\xA0", s);
  EXPECT_EQ(s, "Москва");
  s.clear();
  auto d932 = Decodificador::para_controlador(0x13);
  ASSERT_TRUE(d932.ok()) << d932.error();
  // Each character takes two bytes. The last byte, 7B, is "{" in ASCII, so it must be read
  // together with its lead byte 96.
  d932->decodificar("\x93\xFA\x96\x7B", s);
  EXPECT_EQ(s, "日本");
  s.clear();
  // The exact replacement is left open; the byte just must not disappear without a trace.
  d932->decodificar("\x93", s);  // a lead byte alone
  EXPECT_FALSE(s.empty());
}

// Driver 0 names no page, so the bytes decide: C3 A9 is valid UTF-8, while a lone E9 is not and is
// read as Windows-1252. One decoder handles both, so the choice is made anew for each text.
TEST(Decodificador, SinPaginaUtf8OWindows1252) {
  auto d = Decodificador::para_controlador(0x00);
  ASSERT_TRUE(d.ok());
  std::string s;
  d->decodificar("caf\xC3\xA9", s);
  EXPECT_EQ(s, "café");
  s.clear();
  d->decodificar("caf\xE9", s);
  EXPECT_EQ(s, "café");
}

TEST(Decodificador, CadaControladorConocidoTienePagina) {
  const uint8_t conocidos[] = {0x01, 0x02, 0x03, 0x04, 0x08, 0x13, 0x1C, 0x1F, 0x24, 0x26, 0x4D,
                               0x4E, 0x4F, 0x50, 0x57, 0x64, 0x65, 0x66, 0x67, 0x6A, 0x6B, 0x7D,
                               0x7E, 0x96, 0x97, 0x98, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC};
  // The cast prints the driver as a number; a uint8_t would be written as a character.
  for (uint8_t b : conocidos) EXPECT_TRUE(Decodificador::para_controlador(b).ok()) << int(b);
  auto r = Decodificador::para_controlador(0xEE);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "the code page of language driver 0xEE is not supported");
}

}  // namespace
}  // namespace hk::dbf
