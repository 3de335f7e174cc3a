/*
 * Checks when two cell texts count as the same value although they are written differently. The
 * first tests fix which texts are read as numbers or dates and what normal form they get; a text
 * outside the grammar gives no value. The last one compares pairs of cells, where equal normal
 * forms mean no difference and unread texts are compared as text, and checks the two counters that
 * explain some of the differences.
 */
#include <gtest/gtest.h>

#include "comparar/digitos.h"
#include "comparar/fecha_leida.h"
#include "comparar/numero_normalizado.h"
#include "comparar/valores_distintos.h"

namespace hk {
namespace {

using Texto = std::optional<std::string_view>;

struct CasoNumero {
  const char* texto;
  std::optional<NumeroNormalizado> numero;
};

TEST(Equivalencia, GramaticaDeNumeros) {
  // The digits stand after an implied "0." and the second field is the power of ten: 0.125 × 10^2
  // is 12.5 and 0.5 × 10^0 is 0.5. Zeros at the ends of the digits are dropped, so equal values
  // have equal fields, and zero loses its sign.
  const NumeroNormalizado doce_y_medio{"125", 2, false};
  const NumeroNormalizado medio{"5", 0, false};
  const NumeroNormalizado cero{};
  // A comma followed by groups of three digits separates thousands, so 1,250 is 1250, while 12,5
  // and 1,2345 are decimals; 0,123 fits neither reading and is refused. A point is decimal, so
  // 1.250 is 1.25. Leading zeros, two signs and exponents of five digits are refused too. The
  // currency signs are split from the digits because a hexadecimal escape would otherwise swallow
  // the digits that follow it.
  const CasoNumero casos[] = {
      {"12.50", doce_y_medio},
      {"$12.5", doce_y_medio},
      {"12,5", doce_y_medio},
      {"1250%", doce_y_medio},
      {"1.25e1", doce_y_medio},
      {" \t12.5\xC2\xA0", doce_y_medio},
      {"\xE2\x82\xAC"
       "12.5",
       doce_y_medio},
      {"\xC2\xA3"
       "12.5",
       doce_y_medio},
      {"50%", medio},
      {"0.5", medio},
      {"5e-1", medio},
      {"0,5", medio},
      {"-0", cero},
      {"0.0", cero},
      {"(0)", cero},
      {"0", cero},
      {"1,250", NumeroNormalizado{"125", 4, false}},
      {"1.250", NumeroNormalizado{"125", 1, false}},
      {"1,234", NumeroNormalizado{"1234", 4, false}},
      {"1,2345", NumeroNormalizado{"12345", 1, false}},
      {"1,234,567.5", NumeroNormalizado{"12345675", 7, false}},
      {"0.05", NumeroNormalizado{"5", -1, false}},
      {"1000", NumeroNormalizado{"1", 4, false}},
      {"1e3", NumeroNormalizado{"1", 4, false}},
      {"1E+03", NumeroNormalizado{"1", 4, false}},
      {"2e-0004", NumeroNormalizado{"2", -3, false}},
      {"-$5", NumeroNormalizado{"5", 1, true}},
      {"$-5", NumeroNormalizado{"5", 1, true}},
      {"(5)", NumeroNormalizado{"5", 1, true}},
      {"( 12.5 )", NumeroNormalizado{"125", 2, true}},
      {"+5", NumeroNormalizado{"5", 1, false}},
      {"(-5)", std::nullopt},
      {"+-5", std::nullopt},
      {"--5", std::nullopt},
      {"$$5", std::nullopt},
      {"5$", std::nullopt},
      {"- 5", std::nullopt},
      {"$ 5", std::nullopt},
      {"5.", std::nullopt},
      {".5", std::nullopt},
      {"0,123", std::nullopt},
      {"1,", std::nullopt},
      {"1.234,5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"12,34,567", std::nullopt},
      {"007", std::nullopt},
      {"00.5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1e00003", std::nullopt},
      {"1,000e3", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"%", std::nullopt},
      {"abc", std::nullopt},
      {"1 000", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(normalizar_numero(c.texto), c.numero) << c.texto;
}

struct CasoFecha {
  const char* texto;
  std::optional<FechaLeida> fecha;
};

TEST(Equivalencia, GramaticaDeFechas) {
  // The fourth field holds seconds since midnight, so 10:30 is 37800, and the last one the
  // fraction's digits without trailing zeros. A date alone equals the same date at 00:00.
  const FechaLeida cinco_enero{2024, 1, 5, 0, ""};
  const FechaLeida diez_y_media{2024, 1, 5, 10 * 3600 + 30 * 60, ""};
  // With slashes and the year last, the month comes first: 01/05/2024 is 5 January, and 13/01/2024
  // is refused rather than swapped. Two-digit years give 2024 for 24 and 1930 for 30. Both
  // separators must be alike, a fraction needs seconds before it, and time zones are refused. 2000
  // is a leap year and 1900 is not.
  const CasoFecha casos[] = {
      {"2024-01-05", cinco_enero},
      {"2024/1/5", cinco_enero},
      {"01/05/2024", cinco_enero},
      {"1/5/24", cinco_enero},
      {"5-Jan-2024", cinco_enero},
      {"5 january 24", cinco_enero},
      {"05 JAN 2024", cinco_enero},
      {"2024-01-05 00:00", cinco_enero},
      {"2024-01-05 12:00 am", cinco_enero},
      {"2024-01-05T10:30", diez_y_media},
      {"2024-01-05 10:30:00", diez_y_media},
      {"2024-01-05 10:30AM", diez_y_media},
      {"2024-01-05T  10:30", diez_y_media},
      {"2024-01-05 12:15 pm", FechaLeida{2024, 1, 5, 12 * 3600 + 15 * 60, ""}},
      {"2024-01-05 1:00 pm", FechaLeida{2024, 1, 5, 13 * 3600, ""}},
      {"2024-01-05 10:30:00.500", FechaLeida{2024, 1, 5, 10 * 3600 + 30 * 60, "5"}},
      {"1/5/30", FechaLeida{1930, 1, 5, 0, ""}},
      {"2024-02-29", FechaLeida{2024, 2, 29, 0, ""}},
      {"2000-02-29", FechaLeida{2000, 2, 29, 0, ""}},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},
      {"13/01/2024", std::nullopt},
      {"2024-04-31", std::nullopt},
      {"1/5/202", std::nullopt},
      {"2024-01/05", std::nullopt},
      {"1-5-2024", std::nullopt},
      {"5 Sept 2024", std::nullopt},
      {"5-Jan 2024", std::nullopt},
      {"2024-01-05 13:00 pm", std::nullopt},
      {"2024-01-05 0:00 am", std::nullopt},
      {"2024-01-05 24:00", std::nullopt},
      {"2024-01-05 10:60", std::nullopt},
      {"2024-01-05 10:3", std::nullopt},
      {"2024-01-05 10:30.5", std::nullopt},
      {"2024-01-05 10:30:00.", std::nullopt},
      {"2024-01-05t10:30", std::nullopt},
      {"2024-01-05 10:30Z", std::nullopt},
      {"2024-01-05 10:30 +01:00", std::nullopt},
      {"2024-01-05 10:30 a.m.", std::nullopt},
      {"2024-01-05x", std::nullopt},
      {"20240105", std::nullopt},
  };
  for (const auto& c : casos) EXPECT_EQ(normalizar_fecha(c.texto), c.fecha) << c.texto;
}

TEST(Equivalencia, ApoyosDeDigitos) {
  auto d = leer_digitos("2024-01", 4, 4);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->valor, 2024);
  EXPECT_EQ(d->resto, "-01");
  // A fifth digit after the permitted four is a failure, not a remainder.
  EXPECT_FALSE(leer_digitos("20245", 4, 4));
  EXPECT_FALSE(leer_digitos("x", 1, 2));
  EXPECT_TRUE(miles_validos("1,234,567"));
  // At least one comma is required, so plain digits do not pass as grouped thousands.
  EXPECT_FALSE(miles_validos("1234"));
  EXPECT_FALSE(miles_validos("1234,567"));
  EXPECT_FALSE(miles_validos("1,23"));
  EXPECT_FALSE(miles_validos("01,234"));
  EXPECT_EQ(quitar_ceros_finales("1200"), "12");
}

struct CasoValores {
  Texto viejo;
  Texto nuevo;
  bool distintos;
  uint64_t solo_mayusculas;
  uint64_t vacio_vs_nulo;
};

TEST(Equivalencia, ValoresDistintosYContadores) {
  const Texto nada;
  // 007 and 7 differ because 007 is not read as a number. Smith against SMITH counts as a case
  // difference, but not when one also has a trailing space. The vacio_vs_nulo counter needs a null
  // or blank cell on one side and a written marker such as N/A, none or - on the other; null
  // against empty, or null against none as words, is a difference that adds to neither counter.
  const CasoValores casos[] = {
      {nada, nada, false, 0, 0},
      {"12.50", "$12.5", false, 0, 0},
      {"12.50", "12,5", false, 0, 0},
      {"12.50", "1250%", false, 0, 0},
      {"1,250", "1250", false, 0, 0},
      {"1,250", "1.25", true, 0, 0},
      {"007", "7", true, 0, 0},
      {"(12.5)", "-12.5", false, 0, 0},
      {"(12.5)", "12.5", true, 0, 0},
      {"-0", "0", false, 0, 0},
      {"1e3", "1000", false, 0, 0},
      {"1e00003", "1000", true, 0, 0},
      {"01/05/2024", "2024-01-05", false, 0, 0},
      {"01/05/2024", "5-Jan-2024", false, 0, 0},
      {"13/01/2024", "2024-01-13", true, 0, 0},
      {"2024-01-05T10:30", "2024-01-05 10:30:00", false, 0, 0},
      {"2024-01-05 10:30:00.5", "2024-01-05 10:30:00.500", false, 0, 0},
      {"TRUE", "true", false, 0, 0},
      {"True", "false", true, 0, 0},
      {"Smith", "SMITH", true, 1, 0},
      {"Smith ", "SMITH", true, 0, 0},
      {"Ça", "ça", true, 1, 0},
      {nada, "N/A", true, 0, 1},
      {nada, " null ", true, 0, 1},
      {nada, "-", true, 0, 1},
      {"", "none", true, 0, 1},
      {"  ", "NULL", true, 0, 1},
      {"n/a", nada, true, 0, 1},
      {"None", " ", true, 0, 1},
      {nada, "", true, 0, 0},
      {"", nada, true, 0, 0},
      {" ", "", true, 0, 0},
      {"x", nada, true, 0, 0},
      {"", "x", true, 0, 0},
      {"null", "none", true, 0, 0},
      {"  ", "  ", false, 0, 0},
      {"abc", "abc", false, 0, 0},
      {"abc", "abd", true, 0, 0},
  };
  for (const auto& c : casos) {
    // New counters for each pair, so the expected numbers belong to that pair alone.
    ContadoresEquivalencia k;
    EXPECT_EQ(valores_distintos(c.viejo, c.nuevo, k), c.distintos)
        << (c.viejo ? *c.viejo : "NULL") << " / " << (c.nuevo ? *c.nuevo : "NULL");
    EXPECT_EQ(k.solo_mayusculas, c.solo_mayusculas) << (c.viejo ? *c.viejo : "NULL");
    EXPECT_EQ(k.vacio_vs_nulo, c.vacio_vs_nulo) << (c.viejo ? *c.viejo : "NULL");
  }
}

}  // namespace
}  // namespace hk
