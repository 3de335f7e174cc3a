/*
 * Runs the masking actions as real SQL: a value goes into a one-row table `m`, the expression
 * built for the action is selected from it, and the returned cell is compared with the expected
 * text. `aplicar` makes that round trip and replaces `m` on every call, so cases can share a
 * session without meeting each other's rows. The later tests hold what surrounds the expressions:
 * the year is an argument, codes depend on the session's salt, and column names that look like
 * template marks stay names. The last test checks the template filler directly, without a
 * database.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "apoyo_sesion.h"
#include "base/plantilla_sql.h"
#include "base/sql_texto.h"
#include "base/unicode.h"
#include "exportar/consulta_export.h"
#include "phi/accion.h"

namespace hk {
namespace {

using Celda = std::optional<std::string>;

// The action applied to one value of a one-column table, the year fixed at `anio`.
Celda aplicar(Sesion& s, Accion a, const Celda& valor, int anio = 2026, const std::string& columna = "v") {
  prueba::ejecutar(s, "CREATE OR REPLACE TABLE m (" + comillas(columna) + " VARCHAR)");
  prueba::ejecutar(s, "INSERT INTO m VALUES (" + (valor ? literal_sql(*valor) : std::string("NULL")) + ")");
  // `Accion::remove` yields no expression, so it must not be passed here: the expectation only
  // records the failure, and `*expr` is read further down all the same.
  auto expr = expresion_accion(a, comillas(columna), anio);
  EXPECT_TRUE(expr.has_value());
  auto f = abrir_consulta(s, {"SELECT " + *expr + " FROM m", usa_sal(a)});
  EXPECT_TRUE(f.ok()) << f.error();
  // ASSERT_* macros need a void function, so the error is recorded above and this marker, which no
  // case expects, is returned before the cursor is touched.
  if (!f) return "<error>";
  auto hay = f->cursor.siguiente();
  EXPECT_TRUE(hay.ok() && *hay);
  return texto_de_celda(f->cursor, 0);
}

// An empty optional stands for SQL NULL on both sides, so a case can tell a NULL result from an
// empty text.
struct Caso {
  Accion accion;
  Celda entrada;
  Celda salida;
};

TEST(Accion, CasosDeCadaAccion) {
  Sesion s = prueba::nueva_sesion();
  const Celda nulo;
  // Worked cases, with the year 2026. `mask` counts characters after trimming: four are hidden
  // whole, five keep the last two, nine keep the last four. `year` takes 45000 as a spreadsheet
  // day number (2023-03-15), and 1700 too, which gives 1904. In 03/05/30 the year 2030 would lie
  // ahead of 2026, so it becomes 1930. `zip3` pads 2134 to 02134 and gives 021, while 03601 gives
  // 000 instead of 036. `birthyear` cuts at 2026 - 90 = 1936.
  const std::vector<Caso> casos = {
      {Accion::keep, " a b ", " a b "},
      {Accion::keep, nulo, nulo},
      {Accion::mask, "abc", "•••"},
      {Accion::mask, "12345", "•••45"},
      {Accion::mask, "123456789", "•••••6789"},
      {Accion::mask, "   ", nulo},
      {Accion::mask, " 1234 ", "••••"},
      {Accion::mask, "ñandú", "•••dú"},
      {Accion::year, "1984", "1984"},
      {Accion::year, "20240115", "2024"},
      {Accion::year, "45000", "2023"},
      {Accion::year, "1700", "1904"},
      {Accion::year, "2024.0", "1905"},
      {Accion::year, "1", "1899"},
      {Accion::year, "0", nulo},
      {Accion::year, "2024-03-05", "2024"},
      {Accion::year, "03/05/30", "1930"},
      {Accion::year, "03/05/26", "2026"},
      {Accion::year, "5 de mayo de 2024", "2024"},
      {Accion::year, "no date here", nulo},
      {Accion::year, nulo, nulo},
      {Accion::zip3, "02134", "021"},
      {Accion::zip3, "2134", "021"},
      {Accion::zip3, "02134-1234", "021"},
      {Accion::zip3, "021341234", "021"},
      {Accion::zip3, "03601", "000"},
      {Accion::zip3, "8930.0", "089"},
      {Accion::zip3, "ZIP 1", nulo},
      {Accion::age90, "89", "89"},
      {Accion::age90, "90", "90+"},
      {Accion::age90, "90.0", "90+"},
      {Accion::age90, "95 years", "90+"},
      {Accion::age90, "101 y/o", "90+"},
      {Accion::age90, "92+", "90+"},
      {Accion::age90, "  45 ", "45"},
      {Accion::age90, " unknown ", "unknown"},
      // An age of 90 or more written any other way is hidden too.
      {Accion::age90, "92,5", "90+"},
      {Accion::age90, "95 yrs old", "90+"},
      {Accion::age90, "95-year-old", "90+"},
      {Accion::age90, "95 anos", "90+"},
      {Accion::age90, "95 y 3 meses", "90+"},
      {Accion::age90, "age 95", "90+"},
      {Accion::age90, "~95", "90+"},
      {Accion::age90, ">90", "90+"},
      {Accion::age90, "90-95", "90+"},
      {Accion::age90, "95 Jahre", "90+"},
      {Accion::age90, "95 (est.)", "90+"},
      {Accion::age90, "89.95", "89.95"},
      {Accion::age90, "89,9 years", "89,9 years"},
      {Accion::age90, "age 45", "age 45"},
      {Accion::age90, "80-89", "80-89"},
      {Accion::age90, nulo, nulo},
      {Accion::birthyear, "1936", "1936 or earlier"},
      {Accion::birthyear, "1937", "1937"},
      {Accion::birthyear, "1930-06-01", "1936 or earlier"},
      {Accion::birthyear, "none", nulo},
  };
  for (const auto& c : casos)
    EXPECT_EQ(aplicar(s, c.accion, c.entrada), c.salida)
        << nombre_accion(c.accion) << " of " << c.entrada.value_or("NULL");
}

// An age written in the decimal digits of any script is read as the same age in ASCII digits:
// every case of the ASCII table above, its digits written in each of these scripts.
TEST(Accion, EdadEnCifrasDeCualquierEscritura) {
  Sesion s = prueba::nueva_sesion();
  const Celda nulo;
  const std::pair<Celda, Celda> ascii[] = {
      {"89", "89"},         {"90", "90+"},      {"90.0", "90+"},  {"95 years", "90+"},    {"101 y/o", "90+"},
      {"92+", "90+"},       {"  45 ", "45"},    {"92,5", "90+"},  {"95-year-old", "90+"}, {"age 95", "90+"},
      {"~95", "90+"},       {">90", "90+"},     {"90-95", "90+"}, {"89.95", "89.95"},     {"89,9 years", "89,9 years"},
      {"age 45", "age 45"}, {"80-89", "80-89"}, {"0090", "90+"},  {"089", "089"},         {"100000000000000", "90+"},
  };
  // The zero of Arabic-Indic, extended Arabic-Indic, Devanagari, Bengali, Thai, full-width and
  // mathematical bold digits.
  const char32_t ceros[] = {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0E50, 0xFF10, 0x1D7CE};
  // Shifts each ASCII digit by its distance from the script's zero, which works because a script's
  // ten decimal digits are consecutive code points: with 0x0660, "95" becomes U+0669 U+0665. Other
  // bytes are copied as they are, so words and signs stay ASCII.
  auto en_cifras = [](const std::string& t, char32_t cero) {
    std::string r;
    for (char c : t) {
      if (c >= '0' && c <= '9') {
        utf8_agregar(r, cero + static_cast<char32_t>(c - '0'));
      } else {
        r += c;
      }
    }
    return r;
  };
  for (char32_t cero : ceros)
    for (const auto& [entrada, salida] : ascii) {
      std::string e = en_cifras(*entrada, cero);
      // "90+" is written by the action itself and is in ASCII whatever the input. A value that is
      // kept comes back in its own digits, so its expected text is converted as well.
      Celda esperada = *salida == "90+" ? *salida : en_cifras(*salida, cero);
      EXPECT_EQ(aplicar(s, Accion::age90, e), esperada) << e;
    }
  // Digits of two scripts in one number count together; an ASCII reading of 90 or more is
  // never undone by digits of another script around it.
  const Caso mezclas[] = {
      {Accion::age90, "9\u0665", "90+"},
      {Accion::age90, "\u0669\u0665 a\u00f1os", "90+"},
      {Accion::age90, "\u0663.95", "90+"},
      {Accion::age90, "\u0664\u0665\uFF15", "90+"},
      {Accion::age90, "\u0664\u0665\u066B\u0665", "\u0664\u0665\u066B\u0665"},
      {Accion::age90, "\u0669\u0665\u066B\u0665", "90+"},
      {Accion::age90, "\u00B9\u00B2\u00B3", "\u00B9\u00B2\u00B3"},
      {Accion::age90, nulo, nulo},
  };
  for (const auto& c : mezclas) EXPECT_EQ(aplicar(s, c.accion, c.entrada), c.salida) << c.entrada.value_or("NULL");
}

TEST(Accion, ElAnioSeFijaAlConstruir) {
  Sesion s = prueba::nueva_sesion();
  // With another current year the pivot and the cut move with it.
  EXPECT_EQ(aplicar(s, Accion::year, "03/05/26", 2025), "1926");
  // The cut is 2030 - 90 = 1940, so 1936 now falls well below it and the label carries the new
  // year.
  EXPECT_EQ(aplicar(s, Accion::birthyear, "1936", 2030), "1940 or earlier");
  // The given year must be written into the expression. If the database clock were asked, results
  // would change from one year to the next.
  EXPECT_EQ(expresion_accion(Accion::year, "\"v\"", 2031)->find("year(current_date)"), std::string::npos);
}

TEST(Accion, CodigoConSalDeLaSesion) {
  Sesion s = prueba::nueva_sesion();
  Celda a = aplicar(s, Accion::code, "Ann");
  Celda b = aplicar(s, Accion::code, "  Ann ");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a, b);
  // Three characters of "ID-" and sixteen hexadecimal digits.
  ASSERT_EQ(a->size(), 19u);
  EXPECT_EQ(a->substr(0, 3), "ID-");
  EXPECT_EQ(a->find_first_not_of("0123456789ABCDEF", 3), std::string::npos) << *a;
  EXPECT_NE(aplicar(s, Accion::code, "Bob"), a);
  EXPECT_EQ(aplicar(s, Accion::code, Celda()), Celda());
  // A blank value gives NULL and not a code; otherwise all blank cells would share one code and
  // look like the same person.
  EXPECT_EQ(aplicar(s, Accion::code, "  "), Celda());

  // The code is the first 16 hexadecimal digits of sha256(salt || trimmed value).
  prueba::ejecutar(
      s, "CREATE TABLE esperado AS SELECT 'ID-' || upper(left(sha256(" + literal_sql(s.sal) + " || 'Ann'), 16)) AS c");
  auto f = abrir_consulta(s, {"SELECT c FROM esperado", false});
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(*f->cursor.siguiente());
  EXPECT_EQ(texto_de_celda(f->cursor, 0), a);

  // The salt never stands in the SQL text.
  auto expr = expresion_accion(Accion::code, "\"v\"", 2026);
  EXPECT_EQ(expr->find(s.sal), std::string::npos);
  // A new run draws a new salt, and so new codes.
  Sesion otra = prueba::nueva_sesion();
  EXPECT_NE(aplicar(otra, Accion::code, "Ann"), a);
}

TEST(Accion, RemoveNoTieneExpresion) {
  EXPECT_FALSE(expresion_accion(Accion::remove, "\"v\"", 2026).has_value());
  EXPECT_FALSE(usa_sal(Accion::keep));
  EXPECT_EQ(nombre_accion(Accion::birthyear), "birthyear");
  // Pins the numeric value: adding or moving an enumerator ahead of `birthyear` shifts it and
  // fails here.
  EXPECT_EQ(static_cast<int>(Accion::birthyear), 7);
}

TEST(Accion, NombresDeColumnaConMarcasSiguenSiendoNombres) {
  Sesion s = prueba::nueva_sesion();
  for (std::string nombre : {"$T", "{1}", "{0}", "$P", "a\"b", "year(current_date)", "x'y"}) {
    for (Accion a :
         {Accion::keep, Accion::mask, Accion::code, Accion::year, Accion::zip3, Accion::age90, Accion::birthyear}) {
      // The plain column "v" gives the reference. Both calls use the same session, so `code` has
      // the same salt and can be compared too.
      Celda esperado = aplicar(s, a, "02134", 2026, "v");
      EXPECT_EQ(aplicar(s, a, "02134", 2026, nombre), esperado) << nombre << " " << nombre_accion(a);
    }
  }
}

TEST(PlantillaSql, UnaSolaPasada) {
  // `{}` takes the first argument, like `{0}`. Inserted text is not scanned again: the "{1}" and
  // "$T" that come from the arguments stay, and "X", the text for `$T`, is not used.
  EXPECT_EQ(rellenar("{0}-{1}-{}", {"{1}", "$T"}, "X"), "{1}-$T-{1}");
  EXPECT_EQ(rellenar("f($T, '$P')", {}, "\"$P\"", "\\d{4}"), "f(\"$P\", '\\d{4}')");
  // With one argument only `{0}` is a mark; the regular expression counts `{5}`, `{4}` and `{3,4}`
  // must survive untouched.
  EXPECT_EQ(rellenar("'\\d{5}(-?\\d{4})?' {3,4} {0}", {"a"}), "'\\d{5}(-?\\d{4})?' {3,4} a");
  EXPECT_EQ(rellenar("$T $Q", {}), "$T $Q");
  EXPECT_EQ(reemplazar_todo("aXbXc", "X", "--"), "a--b--c");
}

}  // namespace
}  // namespace hk
