/*
 * Checks how single cells become text: celda_a_texto for each kind of cell, escribir_numero for
 * numbers at the edges of double, and celdas_a_texto for a whole row. The helpers build on one
 * another: fecha starts from numero, and duracion from fecha, changing just the type or flags
 * around the same numeric value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "leer/celdas_a_texto.h"

namespace hk {
namespace {

Celda numero(double v) {
  Celda c;
  c.tipo = Celda::Tipo::numero;
  c.numero = v;
  return c;
}

Celda fecha(double v, bool de_1904 = false) {
  Celda c = numero(v);
  c.tipo = Celda::Tipo::fecha_hora;
  c.de_1904 = de_1904;
  return c;
}

// A duration is a date cell with a flag set, so the same number reads differently: 1.5 days gives
// 36:00:00, with hours running past 24, and -0.25 gives -6:00:00.
Celda duracion(double v) {
  Celda c = fecha(v);
  c.duracion = true;
  return c;
}

Celda de_tipo(Celda::Tipo t, std::string texto = {}) {
  Celda c;
  c.tipo = t;
  c.texto = std::move(texto);
  return c;
}

TEST(CeldasATexto, CadaClaseDeCelda) {
  struct Caso {
    Celda celda;
    std::optional<std::string> texto;
  };
  Celda entero = de_tipo(Celda::Tipo::entero);
  // Written as a subtraction because 9223372036854775808 does not fit in a long long, even with a
  // minus sign before it.
  entero.entero = -9223372036854775807LL - 1;
  Celda verdad = de_tipo(Celda::Tipo::booleano);
  verdad.booleano = true;
  Celda error = de_tipo(Celda::Tipo::error);
  error.error = ErrorCelda::div0;
  Celda datos = error;
  datos.error = ErrorCelda::datos;
  // Serial numbers count days: 45000 is 2023-03-15, .5 adds twelve hours, and a value below 1
  // gives a time alone. Serial 60 stands for 29 February 1900, a day that did not exist, and
  // shares 1900-02-28 with 59. With the 1904 base, 1 is 1904-01-02. A number too large for a date
  // gives no text.
  const Caso casos[] = {
      {numero(42), "42"},
      {numero(3.25), "3.25"},
      {numero(2.0), "2"},
      {numero(-0.0), "0"},
      {numero(0.1), "0.1"},
      {numero(123456789012345678.0), "123456789012345680"},
      {numero(1.5e20), "150000000000000000000"},
      {numero(1e-7), "0.0000001"},
      {numero(-17), "-17"},
      {numero(999999999999999.0), "999999999999999"},
      {numero(1e15), "1000000000000000"},
      {entero, "-9223372036854775808"},
      {de_tipo(Celda::Tipo::texto, "  hola "), "  hola "},
      {de_tipo(Celda::Tipo::texto, ""), ""},
      {verdad, "TRUE"},
      {de_tipo(Celda::Tipo::booleano), "FALSE"},
      {error, "#DIV/0!"},
      {datos, "#DATA!"},
      {de_tipo(Celda::Tipo::texto_fecha_iso, "2023-03-15T10:00:00"), "2023-03-15T10:00:00"},
      {de_tipo(Celda::Tipo::texto_duracion_iso, "PT36H00M00S"), "PT36H00M00S"},
      {Celda{}, std::nullopt},
      // Points in time.
      {fecha(45000), "2023-03-15"},
      {fecha(45000.5), "2023-03-15 12:00:00"},
      {fecha(0.75), "18:00:00"},
      {fecha(1), "1900-01-01"},
      {fecha(59), "1900-02-28"},
      {fecha(60), "1900-02-28"},
      {fecha(61), "1900-03-01"},
      {fecha(1, true), "1904-01-02"},
      {fecha(0, true), "00:00:00"},
      {fecha(0.5, true), "12:00:00"},
      {fecha(45000.0000001), "2023-03-15 00:00:00"},
      {fecha(1e300), std::nullopt},
      // Durations.
      {duracion(1.5), "36:00:00"},
      {duracion(-0.25), "-6:00:00"},
      {duracion(0.4 / 86400), "0:00:00"},
      {duracion(1.0 / 86400 * 3661), "1:01:01"},
  };
  for (const auto& c : casos) EXPECT_EQ(celda_a_texto(c.celda), c.texto) << (c.texto ? *c.texto : "NULL");
}

TEST(CeldasATexto, ReglaDeLosNumerosEnLosBordes) {
  struct Caso {
    double v;
    std::string texto;
  } casos[] = {
      {1e15, "1000000000000000"},
      {9007199254740992.0, "9007199254740992"},
      {9007199254740994.0, "9007199254740994"},
      {1.5e20, "150000000000000000000"},
      {1e21, "1000000000000000000000"},
      {1e22, "10000000000000000000000"},
      {1e23, "100000000000000000000000"},
      {-1e23, "-100000000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
      {std::numeric_limits<double>::denorm_min(), "0." + std::string(323, '0') + "5"},
      {-0.0, "0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.23456789e-5, "0.0000123456789"},
      {1.2345678e142, "12345678" + std::string(135, '0')},
      {-2.5, "-2.5"},
      {1234.5678, "1234.5678"},
      {1e15 + 0.5, "1000000000000000.5"},
  };
  for (const auto& c : casos) {
    std::string t;
    escribir_numero(c.v, t);
    EXPECT_EQ(t, c.texto);
    // The text must read back as the same double, so the digits have to be enough to identify it.
    // Negative zero passes as "0" because the two zeros compare equal.
    EXPECT_EQ(std::strtod(t.c_str(), nullptr), c.v) << t;
  }
}

TEST(CeldasATexto, UnaFilaDaUnTextoPorCelda) {
  FilaCeldas fila{numero(1), Celda{}, de_tipo(Celda::Tipo::texto, "x")};
  auto r = celdas_a_texto(fila);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], "1");
  // An empty cell keeps its place as a null, so later values stay under their own columns.
  EXPECT_EQ(r[1], std::nullopt);
  EXPECT_EQ(r[2], "x");
}

}  // namespace
}  // namespace hk
