/*
 * Checks how spreadsheet number formats are sorted into plain number, date or time, and duration,
 * from the format code or from a built-in identifier. The class decides how a stored number is to
 * be read, since dates and durations are kept as plain numbers too.
 */
#include <gtest/gtest.h>

#include "leer/libro/formato_numero.h"

namespace hk {
namespace {

TEST(FormatoNumero, ClasificaCodigos) {
  // Letters count only outside quotes, escapes and brackets: the d of [Red] or of \d is no day.
  // Brackets around h, mm or ss mean elapsed time, so [h]:mm is a duration while h:mm AM/PM is a
  // time of day. An E followed by a sign is an exponent, but ee is a year.
  struct Caso {
    const char* codigo;
    ClaseFormato clase;
  } casos[] = {
      {"General", ClaseFormato::numero},
      {"0.00", ClaseFormato::numero},
      {"#,##0.00 \"days\"", ClaseFormato::numero},
      {"[Red]0.0", ClaseFormato::numero},
      {"yyyy-mm-dd", ClaseFormato::fecha_hora},
      {"d/m/yy h:mm", ClaseFormato::fecha_hora},
      {"h:mm AM/PM", ClaseFormato::fecha_hora},
      {"[$-409]mmmm d, yyyy", ClaseFormato::fecha_hora},
      {"[h]:mm:ss", ClaseFormato::duracion},
      {"[mm]:ss", ClaseFormato::duracion},
      {"0.00;[Red]-0.00", ClaseFormato::numero},
      {"\\d0", ClaseFormato::numero},
      // Exponents, text, colours, locales, escapes and sections.
      {"0.00E+00", ClaseFormato::numero},
      {"##0.0E+0", ClaseFormato::numero},
      {"0E+00", ClaseFormato::numero},
      {"0.00e-00", ClaseFormato::numero},
      {"[Red]0.00E+00", ClaseFormato::numero},
      {"@", ClaseFormato::numero},
      {"\"Date: \"0", ClaseFormato::numero},
      {"0\\h", ClaseFormato::numero},
      {"[$-409]0.00E+00", ClaseFormato::numero},
      {"0.00E+00;\"neg\" 0.00E+00", ClaseFormato::numero},
      {"#,##0_);[Red](#,##0)", ClaseFormato::numero},
      {"[$\u20ac-407] #,##0.00", ClaseFormato::numero},
      {"[h]:mm", ClaseFormato::duracion},
      {"[ss]", ClaseFormato::duracion},
      {"yyyy-mm-dd;@", ClaseFormato::fecha_hora},
      {"[$-F800]dddd, mmmm dd, yyyy", ClaseFormato::fecha_hora},
      {"\"E+\"yyyy", ClaseFormato::fecha_hora},
      {"ee", ClaseFormato::fecha_hora},
      {"General;General;@", ClaseFormato::numero},
  };
  for (const auto& c : casos) EXPECT_EQ(clasificar_formato(c.codigo), c.clase) << c.codigo;
}

// Built-in identifiers come without a code: 14 is a date, 22 a date with time, 46 elapsed hours,
// and 49 is text, which falls under numero just as "@" does.
TEST(FormatoNumero, ClasificaIdentificadores) {
  EXPECT_EQ(clasificar_formato_id(0), ClaseFormato::numero);
  EXPECT_EQ(clasificar_formato_id(14), ClaseFormato::fecha_hora);
  EXPECT_EQ(clasificar_formato_id(22), ClaseFormato::fecha_hora);
  EXPECT_EQ(clasificar_formato_id(46), ClaseFormato::duracion);
  EXPECT_EQ(clasificar_formato_id(49), ClaseFormato::numero);
}

}  // namespace
}  // namespace hk
