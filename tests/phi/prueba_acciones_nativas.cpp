// The masking expressions with their native functions against the same expressions written in
// SQL alone: equal answers on values chosen at every edge of every shape and on random values.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "apoyo_sesion.h"
#include "base/sql_texto.h"
#include "exportar/consulta_export.h"
#include "phi/accion.h"
#include "phi/acciones_nativas.h"

namespace hk {
namespace {

using Celda = std::optional<std::string>;

// `diferencias` requires the native and the SQL text of an action to differ, so only actions that
// have both forms can be listed here.
constexpr Accion kAcciones[] = {Accion::mask, Accion::code,  Accion::year,
                                Accion::zip3, Accion::age90, Accion::birthyear};

// Loads the values into a one-column table `m` of the given type (VARCHAR unless told).
void cargar(Sesion& s, const std::vector<Celda>& valores, const std::string& tipo = "VARCHAR") {
  // `n` records the position in the list, which lets `diferencias` read the rows back in that
  // order. Values are written as text literals, or NULL, and the database converts them when
  // `tipo` is not VARCHAR.
  prueba::ejecutar(s, "CREATE OR REPLACE TABLE m (n INTEGER, v " + tipo + ")");
  std::string sql;
  for (size_t i = 0; i < valores.size(); ++i) {
    sql += sql.empty() ? "INSERT INTO m VALUES " : ", ";
    sql += "(" + std::to_string(i) + ", " + (valores[i] ? literal_sql(*valores[i]) : std::string("NULL")) + ")";
    // Rows are gathered into one INSERT until it passes 200000 bytes, which keeps statements few
    // but bounded. The last row always flushes what is left; an empty list runs no INSERT and
    // leaves the table empty.
    if (sql.size() > 200000 || i + 1 == valores.size()) {
      prueba::ejecutar(s, sql);
      sql.clear();
    }
  }
}

// Every row of `m` where the two forms of the action differ, as readable text; empty when
// they agree on all rows.
std::string diferencias(Sesion& s, Accion a, int anio, size_t tope = 10) {
  auto rapida = expresion_accion(a, comillas("v"), anio);
  auto compacta = expresion_accion_sql_compacta(a, comillas("v"), anio);
  auto sql = expresion_accion_sql(a, comillas("v"), anio);
  // If both texts were equal, the comparison below would set an expression against itself and
  // prove nothing.
  EXPECT_NE(*rapida, *sql);
  // All three forms are evaluated in one query over the same row, so `code` uses a single salt for
  // them. Column 0 is the original value, 1 the native form, 2 the compact SQL and 3 the plain
  // SQL, which serves as the reference.
  auto f = abrir_consulta(
      s, {"SELECT CAST(v AS VARCHAR), " + *rapida + ", " + *compacta + ", " + *sql + " FROM m ORDER BY n", usa_sal(a)});
  EXPECT_TRUE(f.ok()) << f.error();
  // Callers compare the result with "", so an error has to return some text or it would pass for
  // full agreement.
  if (!f) return "query failed";
  std::string salida;
  size_t vistas = 0;
  for (;;) {
    auto hay = f->cursor.siguiente();
    EXPECT_TRUE(hay.ok());
    // Ends on an error as well as after the last row; the expectation above has already recorded
    // the error.
    if (!hay.ok() || !*hay) break;
    Celda x = texto_de_celda(f->cursor, 1), z = texto_de_celda(f->cursor, 2), y = texto_de_celda(f->cursor, 3);
    // The counter moves only on rows that differ, because `&&` skips it otherwise, and it goes on
    // past `tope` while the text stops growing. With 13 differences and a limit of 10, ten are
    // written out and the line after the loop adds "... 3 more".
    if ((x != y || z != y) && vistas++ < tope) {
      salida += std::string(nombre_accion(a)) + " of «" + texto_de_celda(f->cursor, 0).value_or("NULL") +
                "» with year " + std::to_string(anio) + ": native «" + x.value_or("NULL") + "», compact SQL «" +
                z.value_or("NULL") + "», SQL «" + y.value_or("NULL") + "»\n";
    }
  }
  if (vistas > tope) salida += "... " + std::to_string(vistas - tope) + " more\n";

  return salida;
}

std::vector<Celda> valores_de_borde() {
  // No expected results stand here, as the forms are only compared with each other. Many entries
  // come in pairs on the two sides of a rule: 2024-02-29 and 2023-02-29, years 1799 and 1800, day
  // numbers 2958465 (9999-12-31) and 2958466, ages 89.99 and 90. In the entry "a\xC2\xA0" "b" the
  // literal is split because `b` is a hexadecimal digit and would be taken into the escape.
  std::vector<Celda> v = {
      std::nullopt,
      "",
      " ",
      "   ",
      "\t",
      "\n",
      "\xC2\xA0",
      "\xE3\x80\x80",
      // Dates of every shape.
      "2024-02-29",
      "2023-02-29",
      "1900-02-29",
      "2000-02-29",
      "2024-3-5",
      "2024-03-05",
      "2024-13-01",
      "2024-00-10",
      "2024-01-00",
      "2024-01-32",
      "0000-01-01",
      "0001-01-01",
      "0999-12-31",
      "1799-12-31",
      "10000-01-01",
      "2024-03-05 10:30:00",
      "2024-03-05T10:30:00",
      "2024-03-05 10:30",
      "2024-03-05T10:30",
      "2024/03/05",
      "2024/03/05 10:30:00",
      "2024-03",
      "2024/3",
      "03/2024",
      "3/2024",
      "02/30/2020",
      "02/29/2020",
      "02/29/2019",
      "2/29/1900",
      "13/01/2020",
      "25/12/2024",
      "12/25/2024",
      "1/5/2024",
      "01/05/2024",
      "001/05/2024",
      "1/005/2024",
      "00/05/2024",
      "05/00/2024",
      "12/31/0999",
      "12/31/0001",
      "12/31/0000",
      "12/31/10000",
      "12/31/2024 11:59 PM",
      "12/31/2024 23:59",
      "12/31/2024 11:59:59 pm",
      "31.12.2024",
      "31-12-2024",
      "12-31-2024",
      "5-Jan-2020",
      "05-Jan-2020",
      "5-jan-20",
      "5-Jan-20",
      "5-JAN-20",
      "5 Jan 2020",
      "5 January 2020",
      "Jan 5, 2020",
      "January 5, 2020",
      "Jan 5 2020",
      "jan 5, 2020",
      "5 de mayo de 2024",
      "5 de Mayo del 2024",
      "5 DE MAYO 2024",
      "05 de marzo de 1799",
      "03/05/30",
      "03/05/26",
      "03/05/27",
      "02/29/00",
      "02/29/01",
      "3/5/26",
      "13/05/26",
      "03-05-26",
      "30.05.26",
      "03/05/26 10:30",
      "03/05/26 10:30 AM",
      "2024-03-05x",
      "x2024-03-05",
      " 2024-03-05",
      "2024-03-05 ",
      "2024-03-05\n",
      "2024-03-05\t",
      "+2024-03-05",
      "-2024-03-05",
      "2024--03-05",
      "2024-03-05-",
      "2024-03-051",
      "12/01/2024/",
      "12//2024",
      "12/01/202",
      "12/01/20245",
      "12/01/2024 ",
      "12/01/2024T10:00",
      "1/1/1800",
      "1/1/1799",
      "1/1/2126",
      "1/1/2127",
      "1/1/9999",
      // Plain numbers: years, yyyymmdd and spreadsheet day numbers.
      "0",
      "1",
      "1.5",
      "0.5",
      "0.99999999999999999999",
      "60",
      "61",
      "2958465",
      "2958466",
      "2958465.9",
      "2958465.99999999999999999",
      "2958466.0",
      "-1",
      "+1",
      "1e5",
      "1E5",
      "1_000",
      "1,5",
      "0x10",
      "inf",
      "nan",
      "Infinity",
      "-infinity",
      " INFINITY ",
      "epoch",
      "Epoch",
      "+infinity",
      "infinit",
      "now",
      "today",
      "-inf",
      "1799",
      "1800",
      "2026",
      "2126",
      "2127",
      "9999",
      "0000",
      "0123",
      "1984",
      "1984.0",
      "2024.0",
      "1700",
      "45000",
      "45000.75",
      "20240115",
      "20240230",
      "20240001",
      "20241301",
      "19991301",
      "18000101",
      "17991231",
      "21261231",
      "21270101",
      "00000001",
      "00010101",
      "99991231",
      "123456789",
      "00000000000000000000000000000000000000000000000000000000000000000001",
      "0000000000000000000000000000000000000000000000000000000000000000000001.5",
      "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
      "9999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999"
      "99999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999999",
      "1.",
      ".5",
      "1..5",
      "1.5.5",
      "١٢٣",
      "٢٠٢٤-٠١-٠١",
      "２０２４-01-01",
      "2024-０1-01",
      "１９８４",
      "१९८४",
      // Ages.
      "89",
      "90",
      "90.0",
      "89.99",
      "89.9999999999999",
      "89.99999999999999999999",
      "092",
      "0090",
      "92,5",
      "95-year-old",
      "age 95",
      "~95",
      ">90",
      "90-95",
      "95 years",
      "95 Years Old",
      "101 y/o",
      "92+",
      "95 años",
      "95 AÑOS",
      "95a.",
      "95 yrs.",
      "95yo",
      "90 ",
      " 90",
      "90\t",
      "9e1",
      "90e0",
      "1e2",
      "unknown",
      "N/A",
      "n/a",
      "none",
      "ninety",
      "NaN",
      "INF",
      "٩٥",
      "９５",
      "095",
      "89.",
      "45",
      "0.0",
      "100000000000000",
      "1000000000000000",
      "999999999999999.9",
      "89.999999999999",
      // Ages in the digits of other scripts, alone, mixed, and at the native function's length limit.
      "٤٥",
      "٨٩",
      "٩٠",
      "٨٩.٩",
      "٩٥ years",
      "٩٥+",
      "~٩٥",
      "٩٢,٥",
      "٠٠٩٠",
      "۹۵",
      "९५",
      "๙๕",
      "９０",
      "８９.５",
      "\xF0\x9D\x9F\x97\xF0\x9D\x9F\x93",
      "9٥",
      "٩5",
      "٣.95",
      "٩٥٫٥",
      "٤٥٫٥",
      ".٥",
      "٥.",
      "١٠٠٠٠٠٠٠٠٠٠٠٠٠٠",
      "١٠٠٠٠٠٠٠٠٠٠٠٠٠٠٠",
      "٨٩.٩٩٩٩٩٩٩٩٩٩٩٩",
      "٨٩.٩٩٩٩٩٩٩٩٩٩٩٩٩",
      "١e٢",
      "٩e1",
      "-٩٥",
      "+٩٥",
      "\xC2\xB9\xC2\xB2",
      // ZIP codes.
      "02134",
      "2134",
      "134",
      "34",
      "02134-1234",
      "021341234",
      "02134-123",
      "02134-12345",
      "2134-1234",
      "134-1234",
      "2134.0",
      "8930.0",
      "8930.00",
      "8930.",
      "8930.01",
      "8930.0.0",
      "89.30",
      "12345-6789",
      " 12345",
      "12345 ",
      "12345\n",
      "03601",
      "3601",
      "36010",
      "05901",
      "89301",
      "89012",
      "00000",
      "0",
      "123",
      "-1234",
      "12345-",
      "12345--6789",
      "1234567890",
      "１２３４５",
      "٠٢١٣٤",
      "12345\xC2\xA0",
      // Letters, cases and white space of every kind.
      "abc",
      "ABC",
      "ñandú",
      "straße",
      "STRASSE",
      "İstanbul",
      "ς",
      "Σ",
      "ǅ",
      "e\xCC\x81",
      "👍🏽",
      "a\r\nb",
      "abc\r\n",
      "ab\tcd",
      "a b",
      "abcdefgh",
      "abcdefghi",
      "a\xC2\xA0"
      "b",
      "\xE3\x80\x80"
      "x",
      "x\xE3\x80\x80",
      "1234",
      "12345",
      "12345678",
      "123456789",
      "Name 1234",
      "P0000001",
      "'",
      "''",
      "\"",
      "\\",
      "%",
      "_",
      "$T",
      "{0}",
      "NULL",
      "null",
  };
  return v;
}

TEST(AccionesNativas, IgualesAlSqlEnValoresDeBorde) {
  Sesion s = prueba::nueva_sesion();
  cargar(s, valores_de_borde());
  // The year moves the two-digit pivot, the birth year cut and the accepted range, so the same
  // values fall on other sides of the edges. 9950 tries the top end, where a century ahead no
  // longer fits in four digits. The table is loaded once, since `diferencias` only reads it.
  for (int anio : {2026, 2025, 1950, 9950})
    for (Accion a : kAcciones) EXPECT_EQ(diferencias(s, a, anio), "");
}

// Random texts built from pieces that sit on the edges of the patterns, and random values of
// each shape with fields in and out of range.
std::vector<Celda> valores_al_azar(uint32_t semilla, size_t cuantos) {
  // A fixed seed makes a failure repeatable with the same build. The standard leaves the algorithm
  // of the distribution open, so another library may draw other values from the same seed.
  std::mt19937 g(semilla);
  // Both ends are included, so `entre(0, 9) == 0` holds one time in ten.
  auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(g); };
  // Each piece is complete UTF-8, so joining them in any order stays valid text even where a piece
  // has several bytes.
  static const std::vector<std::string> piezas = {
      "0",         "1",    "2",        "3",     "5",    "7",    "9",        "12",
      "19",        "20",   "29",       "30",    "31",   "89",   "90",       "95",
      "1800",      "2024", "1799",     "2126",  "2127", "-",    "/",        ".",
      ",",         " ",    "  ",       "T",     ":",    "+",    "e",        "E",
      "x",         "a",    "A",        "de ",   "del ", "mayo", "Jan",      "January",
      "dec",       "PM",   "am",       "years", "y/o",  "yrs.", "años",     "a.",
      "inf",       "nan",  "_",        "\t",    "\n",   "\r\n", "\xC2\xA0", "\xE3\x80\x80",
      "٣",         "３",   "ß",        "İ",     "ς",    "Σ",    "ǅ",        "é",
      "e\xCC\x81", "•",    "infinity", "epoch", "-",    "~",    ">",        "<",
      "(",         ")",    "'",        "%",     "$T"};
  auto dos = [&](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  // Pads to four digits, 999 to "0999", and leaves 10000 with five. The size test comes first
  // because `4 - t.size()` is unsigned and would wrap for the longer text.
  auto cuatro = [&](int v) {
    std::string t = std::to_string(v);
    return std::string(t.size() < 4 ? 4 - t.size() : 0, '0') + t;
  };
  auto numero = [&](int a, int b, bool relleno) {
    int v = entre(a, b);
    return relleno ? dos(v) : std::to_string(v);
  };
  std::vector<Celda> v;
  v.reserve(cuantos);
  while (v.size() < cuantos) {
    // One draw in eleven takes a year from 0 to 10000; the others stay near 1800 and near 2126, a
    // century after 2026.
    int y = entre(0, 10) == 0 ? entre(0, 10000) : entre(1780, 2140);
    // One choice of padding serves both the day and the month, giving 03/05 or 3/5 but not a mix
    // of the two.
    bool r = entre(0, 1) == 1;
    std::string t;
    // Thirteen equally likely outcomes; 0 and 1 share a branch, so free mixtures of pieces come
    // twice as often as any single shape. 12 goes to the default.
    switch (entre(0, 12)) {
      case 0:
      case 1:
        for (int k = entre(1, 6); k > 0; --k)
          t += piezas[static_cast<size_t>(entre(0, static_cast<int>(piezas.size()) - 1))];
        break;
      // Months run from 0 to 13 and days from 0 to 32, one step outside the valid range at each
      // end. The shapes below do the same.
      case 2: t = cuatro(y) + "-" + numero(0, 13, r) + "-" + numero(0, 32, r); break;
      case 3: t = numero(0, 13, r) + "/" + numero(0, 32, r) + "/" + cuatro(y); break;
      // The first field reaches 32 and the second 13, so many values make sense only with the day
      // first, and some fit both orders.
      case 4: t = numero(0, 32, r) + "/" + numero(0, 13, r) + "/" + dos(entre(0, 99)); break;
      case 5: t = cuatro(y) + dos(entre(0, 13)) + dos(entre(0, 32)); break;
      case 6:
        // The range passes 2958465, the day number of 9999-12-31, so some numbers are too large to
        // be a date.
        t = std::to_string(entre(0, 3000000));
        if (entre(0, 2) == 0) t += "." + std::to_string(entre(0, 999));
        break;
      case 7:
        t = std::to_string(entre(0, 130));
        if (entre(0, 3) == 0) t += "." + std::to_string(entre(0, 99));
        break;
      case 8:
        t = std::to_string(entre(0, 99999));
        // Adds at most one zero, when the drawn width exceeds the length: "134" with 5 drawn
        // becomes "0134", with 2 it stays. Short codes thus appear with and without a leading
        // zero.
        t = std::string(static_cast<size_t>(entre(0, 6)) > t.size() ? 1 : 0, '0') + t;
        if (entre(0, 3) == 0) t += "-" + std::to_string(entre(0, 99999));
        // A point followed by none to two or three zeros, as in "8930." or "8930.00", the way a
        // ZIP code looks after passing through a numeric column.
        if (entre(0, 4) == 0) t += std::string(".") + std::string(static_cast<size_t>(entre(0, 3)), '0');
        break;
      // Lengths 2 to 14 cross the points where `mask` goes from hiding everything to keeping two
      // characters and then four.
      case 9: t = "ab" + std::string(static_cast<size_t>(entre(0, 12)), 'x'); break;
      case 10: t = cuatro(y); break;
      case 11: t = numero(1, 28, false) + " de mayo de " + cuatro(y); break;
      default:
        // A valid date with a piece stuck to its front: blank pieces may be trimmed away, while a
        // digit or a letter changes the shape.
        t = piezas[static_cast<size_t>(entre(0, static_cast<int>(piezas.size()) - 1))] + cuatro(y) + "-" +
            numero(1, 12, true) + "-" + numero(1, 28, true);
        break;
    }
    // Now and then blanks around, or one piece dropped in.
    if (entre(0, 9) == 0) t = " " + t + " ";
    if (entre(0, 14) == 0) {
      // The position may equal the length, which appends. The loop below moves it past
      // continuation bytes (10xxxxxx), since splitting a character would put invalid UTF-8 into
      // the SQL text.
      auto en = static_cast<size_t>(entre(0, static_cast<int>(t.size())));
      while (en < t.size() && (static_cast<unsigned char>(t[en]) & 0xC0) == 0x80) ++en;  // a whole character
      t.insert(en, piezas[static_cast<size_t>(entre(0, static_cast<int>(piezas.size()) - 1))]);
    }
    // About one value in 51 is NULL, and the text drawn for it is dropped.
    v.push_back(entre(0, 50) == 0 ? Celda() : Celda(t));
  }
  return v;
}

TEST(AccionesNativas, IgualesAlSqlEnValoresAlAzar) {
  Sesion s = prueba::nueva_sesion();
  for (uint32_t semilla : {20261218u, 7u}) {
    SCOPED_TRACE("seed " + std::to_string(semilla));
    // Loaded once per seed: the two years and all the actions are compared on the same 6000 rows.
    cargar(s, valores_al_azar(semilla, 6000));
    for (int anio : {2026, 1990})
      for (Accion a : kAcciones) EXPECT_EQ(diferencias(s, a, anio), "") << "seed " << semilla;
  }
}

TEST(AccionesNativas, IgualesAlSqlSobreColumnasNoTexto) {
  Sesion s = prueba::nueva_sesion();
  // The expressions must also take columns that are not text, where the database's own text form
  // of the value decides what the patterns see, as with the DOUBLE 1e20 or a TIMESTAMP that
  // carries a time.
  const std::vector<std::pair<std::string, std::vector<Celda>>> tipos = {
      {"INTEGER", {"1984", "45000", "0", "-5", "92", std::nullopt}},
      {"DOUBLE", {"2024.0", "45000.5", "1e20", "90", "8930", std::nullopt}},
      {"DATE", {"2024-02-29", "1930-06-01", "0999-01-01", std::nullopt}},
      {"TIMESTAMP", {"2024-02-29 10:30:00", "1900-01-01 00:00:00", std::nullopt}},
      {"BOOLEAN", {"true", "false", std::nullopt}},
  };
  for (const auto& [tipo, valores] : tipos) {
    cargar(s, valores, tipo);
    for (Accion a : kAcciones) EXPECT_EQ(diferencias(s, a, 2026), "") << tipo;
  }
}

// The shapes of most real values are answered natively (else the speed is lost, not the
// answers): checked here so that a change that sends them back to SQL shows.
TEST(AccionesNativas, LasFormasComunesSeRespondenSinSql) {
  std::string s;
  for (std::string_view t :
       {"1984", "20240115", "45000", "45000.5", "2024-03-05", "2024-3-5", "03/05/2024", "3/5/2024", "unknown"}) {
    s.clear();
    // `incierta` is the answer that leaves the value to SQL. Only its absence is checked here;
    // whether the year is right is settled by the comparisons above.
    EXPECT_NE(anio_nativo(t, 2026, s), Respuesta::incierta) << t;
    s.clear();
    EXPECT_NE(anio_nacimiento_nativo(t, 2026, s), Respuesta::incierta) << t;
  }
  for (std::string_view t : {"02134", "2134", "02134-1234", "8930.0", "no zip", "１２３４５"}) {
    s.clear();
    EXPECT_NE(zip3_nativo(t, s), Respuesta::incierta) << t;
  }
  for (std::string_view t : {"45", "90", "89.5", "٤٥", "９５", "٨٩.٥"}) {
    // Ages in Arabic-Indic and full-width digits count as common shapes too, with or without a
    // fraction.
    s.clear();
    EXPECT_NE(edad90_nativa(t, s), Respuesta::incierta) << t;
  }
  // "zip3" has no SQL form beside it: it answers every value.
  std::vector<Celda> todos = valores_de_borde();
  // Another seed, so these values are not the ones already used in the comparison with SQL.
  for (const Celda& c : valores_al_azar(11, 3000)) todos.push_back(c);
  for (const Celda& c : todos) {
    s.clear();
    // A NULL has no text to hand to the function, so it is passed over.
    if (c) {
      EXPECT_NE(zip3_nativo(*c, s), Respuesta::incierta) << *c;
    }
  }
  s.clear();
  EXPECT_EQ(mascara_nativa("Name 1234", s), Respuesta::valor);
  // Nine characters: the last four stay and the other five become bullets, the space among them.
  EXPECT_EQ(s, "•••••1234");
  s.clear();
  EXPECT_EQ(codigo_nativo("Ann", "salt", s), Respuesta::valor);
  // "ID-" and sixteen hexadecimal digits, the same length as the code made through a query.
  EXPECT_EQ(s.size(), 19u);
}

// The functions are registered once for the database: a further connection uses them too.
TEST(AccionesNativas, OtraConexionLasVe) {
  Sesion s = prueba::nueva_sesion();
  auto c = s.nueva_conexion();
  ASSERT_TRUE(c.ok());
  // A literal stands where the column name would go, so the query needs no table.
  auto expr = expresion_accion(Accion::year, "'2024-03-05'", 2026);
  // The query runs on the new connection, not the session's own, so it fails if the native
  // functions are visible only where they were registered. The year needs no salt, hence `false`.
  auto f = abrir_consulta(c->get(), s.sal, {"SELECT " + *expr, false});
  ASSERT_TRUE(f.ok()) << f.error();
  ASSERT_TRUE(*f->cursor.siguiente());
  EXPECT_EQ(texto_de_celda(f->cursor, 0), "2024");
}

}  // namespace
}  // namespace hk
