/*
 * Follows the preferences through their life: factory values, repair of values out of range,
 * writing as indented JSON, reading back and loading from a file at startup. Reading checks the
 * shape and reports the first thing that does not fit, while the repair step replaces unsuitable
 * values. Loading joins the two: a file that can't be read as preferences gives the factory ones
 * whole, and a well-formed one is kept with its bad values repaired.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "apoyo_archivos.h"
#include "app.h"
#include "json_registros.h"

namespace hk {
namespace {

using prueba::CarpetaTemporal;

// Four members are held to known values and fall back one by one: 250 rows become 1000, "blue"
// becomes "system" and the separator x becomes a comma. The flag and the contact name pass through
// untouched.
TEST(Preferencias, SaneadoDeLosCuatroMiembros) {
  EXPECT_EQ(sanear_preferencias(preferencias_de_fabrica()), preferencias_de_fabrica());
  Preferencias p;
  p.tipo_union = "LEFT";
  p.filas_vista = 250;
  p.tema = "blue";
  p.csv.separador = U'x';
  p.actualizar_auto = false;
  p.contacto.nombre = "Ana";
  Preferencias s = sanear_preferencias(p);
  EXPECT_EQ(s.tipo_union, "left");
  EXPECT_EQ(s.filas_vista, 1000u);
  EXPECT_EQ(s.tema, "system");
  EXPECT_EQ(s.csv.separador, U',');
  EXPECT_FALSE(s.actualizar_auto);
  EXPECT_EQ(s.contacto.nombre, "Ana");
  // These separators are accepted besides the comma, so they come back as they were.
  for (char32_t sep : {U'\t', U';', U'|'}) {
    p.csv.separador = sep;
    EXPECT_EQ(sanear_preferencias(p).csv.separador, sep);
  }
}

// The pretty form indents by two spaces per level, keeps an empty list as "[]" on its member's
// line, and ends at the closing brace without a newline.
TEST(Preferencias, FormaBonitaDeFabrica) {
  std::string t = preferencias_texto_bonito(preferencias_de_fabrica());
  EXPECT_EQ(t.substr(0, 2), "{\n");
  EXPECT_NE(t.find("\n  \"limpieza\": {\n    \"espacios\": true,\n"), std::string::npos);
  EXPECT_NE(t.find("\n  \"novedades\": null,\n"), std::string::npos);
  EXPECT_NE(t.find("\n  \"casos\": []\n}"), std::string::npos);
  EXPECT_EQ(t.back(), '}');
  Preferencias p;
  p.casos = {{"1", "a", "b"}, {"2", "c", "d"}};
  std::string c = preferencias_texto_bonito(p);
  EXPECT_NE(c.find("\"casos\": [\n    {\n      \"numero\": \"1\",\n"), std::string::npos) << c;
  EXPECT_NE(c.find("\n    },\n    {\n"), std::string::npos) << c;
}

// Reading judges types strictly: 1000.0 is refused for a count even though it is whole, and a
// separator must be exactly one character. Missing members are fine at the top level, but not
// inside "novedades".
TEST(Preferencias, LecturaDeMiembrosYErrores) {
  struct Caso {
    const char* json;
    const char* error;  // nullptr: reads
  } casos[] = {
      {R"({})", nullptr},
      {R"({"filas_vista": 5000, "csv": {"separador": "\t"}})", nullptr},
      {R"({"filas_vista": 1000.0})", "invalid type: floating point `1000.0`, expected u64"},
      {R"({"filas_vista": -1})", "invalid value: integer `-1`, expected u64"},
      {R"({"csv": {"separador": ""}})", "invalid value: string \"\", expected a character"},
      {R"({"csv": {"separador": "ab"}})", "invalid value: string \"ab\", expected a character"},
      {R"({"casos": [{"numero": 5, "asunto": "a", "fecha": "b"}]})", "invalid type: integer `5`, expected a string"},
      {R"({"novedades": {"version": "1"}})", "missing field `notas`"},
      {R"({"limpieza": 3})", "invalid type: integer `3`, expected struct Limpieza"},
      {R"({"actualizar_auto": null})", "invalid type: null, expected a boolean"},
      {R"({"casos": [["1", "a"]]})", "invalid length 2, expected struct Caso with 3 elements"},
      {R"({"casos": [["1", "a", "b", "c"]]})", "invalid length 4, expected fewer elements in array"},
      {R"("x")", "invalid type: string \"x\", expected struct Preferencias"},
  };
  for (const auto& c : casos) {
    auto r = leer_preferencias(json::parse(c.json));
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << c.json << ": " << r.error();
    } else {
      ASSERT_FALSE(r.ok()) << c.json;
      EXPECT_EQ(r.error(), c.error) << c.json;
    }
  }
  // A group that is present but empty takes the plain Limpieza{} values, while an absent group
  // keeps the factory ones, where espacios is true.
  auto vacia = leer_preferencias(json::parse(R"({"limpieza": {}})"));
  EXPECT_EQ(vacia->limpieza, Limpieza{});
  EXPECT_TRUE(leer_preferencias(json::parse("{}"))->limpieza.espacios);
  auto sep = leer_preferencias(json::parse(R"({"csv": {"separador": "\t"}})"));
  EXPECT_EQ(sep->csv.separador, U'\t');
}

TEST(Preferencias, IdaYVueltaConTextosDificiles) {
  Preferencias p;
  // The name mixes quotes, a backslash, a line break, a control character and accents, each of
  // which needs correct escaping or UTF-8 handling to survive the round trip.
  p.contacto.nombre = "Zoë \"Q\" \\ línea\nnueva\x01";
  p.novedades = Novedades{"0.4.0", "notas ’"};
  p.casos = {{"A-1", "asunto", "2026-01-01"}};
  p.csv.separador = U'|';
  auto leida = leer_preferencias(json::parse(preferencias_texto_bonito(p)));
  ASSERT_TRUE(leida.ok()) << leida.error();
  EXPECT_EQ(*leida, p);
  // JSON allows no raw control characters inside a string, so the byte 0x01 has to be written as
  // an escape.
  EXPECT_NE(json_compacto(preferencias_a_json(p)).find("\\u0001"), std::string::npos);
}

TEST(Preferencias, ArchivoDeArranque) {
  CarpetaTemporal dir;
  const Preferencias fabrica = preferencias_de_fabrica();
  EXPECT_EQ(cargar_preferencias(dir.ruta() / "no-existe.json"), fabrica);
  // Each text spoils the whole file: cut short, empty, with a byte order mark, with text after the
  // object, with a repeated member, with invalid UTF-8, with a case lacking its "fecha", or with a
  // count given as text.
  const std::string malos[] = {
      "{",
      "",
      "\xEF\xBB\xBF{}",
      "{} x",
      "{\"tema\": \"dark\", \"tema\": \"light\"}",
      "{\"tema\": \"dark\xFF\"}",
      "{\"casos\": [{\"numero\": \"1\", \"asunto\": \"a\"}]}",
      "{\"filas_vista\": \"5\"}",
  };
  for (const auto& m : malos) EXPECT_EQ(cargar_preferencias(dir.escribir("p.json", m)), fabrica) << m;
  EXPECT_EQ(cargar_preferencias(dir.escribir("p.json", "{}")), fabrica);
  // Here the shape is right and only values are bad, so just those are repaired. The false flag
  // from the file is kept, and the unknown member "otro" does no harm.
  auto p = cargar_preferencias(dir.escribir(
      "p.json",
      R"({"tipo_union": "LEFT", "filas_vista": 250, "tema": "blue", "actualizar_auto": false, "otro": [1]})"));
  EXPECT_EQ(p.tipo_union, "left");
  EXPECT_EQ(p.filas_vista, 1000u);
  EXPECT_EQ(p.tema, "system");
  EXPECT_FALSE(p.actualizar_auto);
  EXPECT_FALSE(cargar_preferencias(dir.escribir("p.json", R"({"limpieza": {}})")).limpieza.espacios);
}

}  // namespace
}  // namespace hk
