/*
 * Checks how column names are read. A name is either split into lower-case words, which are
 * compared whole, or searched for a piece of text anywhere inside it. The two ways accept
 * different names, so the cases pair names that one should take with near misses. The word lists
 * themselves are checked last.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phi/listas_nombres.h"
#include "phi/nombres_columna.h"

namespace hk {
namespace {

TEST(NombresColumna, PalabrasDelNombre) {
  struct Caso {
    std::string nombre;
    std::vector<std::string> palabras;
  };
  // A word ends at a separator, between letters and digits, and where a small letter meets a
  // capital. In a run of capitals the last one opens the next word if a small letter follows, so
  // SSNNumber gives ssn and number. Separators leave no empty words, and accents are kept while
  // letters are lower-cased, beyond ASCII too.
  const Caso casos[] = {
      {"birthDate", {"birth", "date"}},
      {"phone2", {"phone", "2"}},
      {"2nd", {"2", "nd"}},
      {"SSNNumber", {"ssn", "number"}},
      {"DOBDate", {"dob", "date"}},
      {"PatientID", {"patient", "id"}},
      {"phone_type", {"phone", "type"}},
      {"PhoneType", {"phone", "type"}},
      {"ContactNo", {"contact", "no"}},
      {"Tel.", {"tel"}},
      {"DOB2", {"dob", "2"}},
      {"_-. /", {}},
      {"", {}},
      {"Fecha de Nacimiento", {"fecha", "de", "nacimiento"}},
      {"TeléfonoMóvil", {"teléfono", "móvil"}},
      {"ÉDAD", {"édad"}},
      {"x²", {"x", "²"}},
      {"a\"b{1};DROP", {"a", "b", "1", "drop"}},
  };
  for (const auto& c : casos) EXPECT_EQ(palabras_de_nombre(c.nombre), c.palabras) << c.nombre;
}

// A column name and whether the function under test should accept it; the tests below share it.
struct CasoNombre {
  const char* nombre;
  bool esperado;
};

TEST(NombresColumna, Contiene) {
  // The search ignores case, also for accented letters, but a separator inside the word breaks the
  // match, as in "phon e".
  const CasoNombre telefono[] = {
      {"Patient_Phone", true}, {"Telephone", true}, {"TELÉFONO", true},
      {"tel.casa", true},      {"Tel", false},  // only as a whole word
      {"hotel", false},        {"phon e", false},
  };
  for (const auto& c : telefono) EXPECT_EQ(nombre_contiene(c.nombre, PALABRAS_TELEFONO), c.esperado) << c.nombre;
  const CasoNombre otros[] = {{"E-Mail", true}, {"Correo electrónico", true}, {"mail", false}};
  for (const auto& c : otros) EXPECT_EQ(nombre_contiene(c.nombre, PALABRAS_CORREO), c.esperado) << c.nombre;
  EXPECT_TRUE(nombre_contiene("fecha_nacimiento", PALABRAS_NACIMIENTO));
  EXPECT_TRUE(nombre_contiene("Zip Code", PALABRAS_ZIP));
  // Validity is accepted as well, so a hit in this list does not prove that a column holds
  // identifiers.
  EXPECT_TRUE(nombre_contiene("Validity", PALABRAS_ID));
  EXPECT_TRUE(nombre_contiene("Soc Sec #", PALABRAS_SSN));
  EXPECT_FALSE(nombre_contiene("Soc_Sec", PALABRAS_SSN));                                  // no folding of separators
  EXPECT_FALSE(nombre_contiene("Direccion", std::vector<std::string_view>{"dirección"}));  // no accent folding
  EXPECT_TRUE(nombre_contiene(" NEXT OF KIN ", PALABRAS_PERSONA));
}

TEST(NombresColumna, TienePalabra) {
  // The name is split first, so phone_type, PhoneType and phoneOS each contain a listed word,
  // while typewriter and prototype merely contain the letters of type.
  const CasoNombre veto_telefono[] = {
      {"phone_type", true}, {"PhoneType", true},   {"phone_status", true}, {"phoneOS", true},
      {"phone", false},     {"typewriter", false}, {"prototype", false},
  };
  for (const auto& c : veto_telefono) EXPECT_EQ(nombre_tiene_palabra(c.nombre, VETO_TELEFONO), c.esperado) << c.nombre;
  // Short words such as tel are matched whole: the dot in "Tel." falls away as a separator, but
  // Hotel and Telx are single, different words.
  const CasoNombre tel[] = {{"Tel.", true}, {"TEL", true}, {"tlf_movil", true}, {"Hotel", false}, {"Telx", false}};
  for (const auto& c : tel)
    EXPECT_EQ(nombre_tiene_palabra(c.nombre, PALABRAS_TELEFONO_EXACTAS), c.esperado) << c.nombre;
  EXPECT_TRUE(nombre_tiene_palabra("DOB2", std::vector<std::string_view>{"dob"}));
  EXPECT_TRUE(nombre_tiene_palabra("ContactNo", std::vector<std::string_view>{"no"}));
  EXPECT_FALSE(nombre_tiene_palabra("_-_", VETO_TELEFONO));
  EXPECT_TRUE(nombre_tiene_palabra("Social Security", PALABRAS_IMPUESTO));
  EXPECT_FALSE(nombre_tiene_palabra("socialite", PALABRAS_IMPUESTO));
}

TEST(NombresColumna, EsEdad) {
  // Having the letters age is not enough: percentage, homepage and Stage are refused, while
  // average_age and AgeAtVisit pass. An empty name is no age.
  const CasoNombre casos[] = {
      {"Age", true},         {"patient_age", true}, {"AgeAtVisit", true},  {"EDAD", true},
      {"edades", true},      {"Agency", true},      {"average_age", true}, {"Edad del paciente", true},
      {"percentage", false}, {"homepage", false},   {"Mileage", false},    {"Dosage", false},
      {"Stage", false},      {"messages", false},   {"Language", false},   {"", false},
  };
  for (const auto& c : casos) EXPECT_EQ(nombre_es_edad(c.nombre), c.esperado) << c.nombre;
}

TEST(NombresColumna, ListasTranscritas) {
  // Sizes and end entries are fixed, so adding or losing an entry fails here and the numbers must
  // change together with the lists. The loop at the end looks up each entry in itself, which finds
  // a capital letter because the name is lower-cased before the search.
  EXPECT_EQ(PALABRAS_PERSONA.size(), 62u);
  EXPECT_EQ(PALABRAS_PERSONA.front(), "holder");
  EXPECT_EQ(PALABRAS_PERSONA.back(), "ship to");
  EXPECT_EQ(VETO_NOMBRE.size(), 92u);
  EXPECT_EQ(VETO_NOMBRE.back(), "status");
  EXPECT_EQ(FALSAS_EDAD.size(), 31u);
  EXPECT_EQ(FALSAS_EDAD.back(), "page");
  EXPECT_EQ(PALABRAS_REGISTRO.size(), 24u);
  EXPECT_EQ(PALABRAS_FECHA_EXACTAS.size(), 19u);
  // Every entry is already lower-case.
  for (auto l :
       {std::span<const std::string_view>(PALABRAS_PERSONA), std::span<const std::string_view>(VETO_NOMBRE),
        std::span<const std::string_view>(PALABRAS_TELEFONO), std::span<const std::string_view>(VETO_TELEFONO)})
    for (auto e : l) EXPECT_TRUE(nombre_contiene(e, std::vector<std::string_view>{e})) << e;
}

}  // namespace
}  // namespace hk
