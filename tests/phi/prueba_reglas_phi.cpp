/*
 * Gives hand-built column profiles and sample counts to juzgar_columna and compares the finding it
 * returns, or the lack of one, with what the case expects. perfil() and conteos() build the two
 * inputs without a database, each test puts them in a table of Caso rows, and comprobar() makes
 * the call and checks the result. Many rows come in pairs just above and just below a limit, so a
 * moved threshold breaks a row whose label names it. The last test uses columns that fit more than
 * one rule and so pins which rule wins. The cases share only constants, so rows can be added or
 * moved freely.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "phi/reglas_phi.h"

namespace hk {
namespace {

// A column profile: name and kind; `filas` rows, `vacias` of them empty, `distintos` distinct.
PerfilColumna perfil(std::string nombre, std::string tipo = "text", uint64_t filas = 10, uint64_t vacias = 0,
                     uint64_t distintos = 3) {
  // The arguments are not checked against each other or against the counts. A case of kind "empty"
  // has to pass `vacias` equal to `filas` and 0 distinct itself, as in "DOB", "empty", 4, 4, 0.
  // With the defaults the profile says 3 distinct values even where the case passes conteos(10,
  // 10).
  PerfilColumna p;
  p.nombre = std::move(nombre);
  p.tipo = std::move(tipo);
  p.total = filas;
  p.vacias = vacias;
  p.distintos = distintos;
  return p;
}

// Sample counts of N values of which D are distinct, with `ajuste` setting the others.
ConteosPhi conteos(uint64_t n, uint64_t d, const std::function<void(ConteosPhi&)>& ajuste = {}) {
  // The labels' percentages are a count over `n`: c.ssn = 7 with n = 10 is 70%. `ajuste` runs
  // after the two totals are set, and is tested first because calling an empty std::function
  // throws.
  ConteosPhi c;
  c.total = n;
  c.distintos = d;
  if (ajuste) ajuste(c);
  return c;
}

// What a finding must say apart from its column. The column's name is left out because comprobar()
// takes it from the profile, so one constant serves cases with different column names.
struct Esperado {
  std::string categoria, etiqueta;
  Accion sugerida;
  std::string confianza, motivo;
};

// `que` is printed when a check fails, so it has to identify the row on its own. An empty `h`
// means the column must give no finding.
struct Caso {
  const char* que;
  PerfilColumna p;
  ConteosPhi c;
  std::optional<Esperado> h;
};

// These texts are compared in full, so a reworded message in the rules needs the same change here.
// One category can have several constants: a phone found by name, by its US format or as ten bare
// digits differs in reason, and the last also in confidence.
const Esperado kSsn{"ssn", "Social Security number", Accion::remove, "alta", "Looks like 123-45-6789"};
const Esperado kCorreo{"email", "Email address", Accion::remove, "alta", "Contains email addresses"};
const Esperado kTelNombre{"phone", "Phone or fax number", Accion::remove, "alta", "The column name says phone"};
const Esperado kTelUs{"phone", "Phone or fax number", Accion::remove, "alta", "Contains phone numbers"};
const Esperado kTel10{"phone", "Phone or fax number", Accion::remove, "media",
                      "10-digit numbers that look like US phone numbers"};
const Esperado kUrl{"url", "Web address or IP", Accion::remove, "alta", "Contains URLs or IP addresses"};
const Esperado kNacimiento{"birth", "Date of birth", Accion::birthyear, "alta", "The column name says birth date"};
const Esperado kZip{"zip", "ZIP code", Accion::zip3, "alta", "ZIP codes identify small areas"};
const Esperado kDireccion{"address", "Street address", Accion::remove, "alta", "The column name says address"};
const Esperado kCiudad{"city", "City or county", Accion::remove, "media",
                       "Places smaller than a state can identify a person"};
const Esperado kNombre{"name", "Person\u2019s name", Accion::remove, "alta", "The column name says it holds names"};
// Shares category, label and action with kNombre, but at medium confidence. The column's name does
// not suffice here: "holder, codes" has no name-like values and expects nothing.
const Esperado kPersona{"name", "Person\u2019s name", Accion::remove, "media",
                        "The column is named like a person (holder, contact, recipient\u2026) and the values look "
                        "like names"};
const Esperado kRegistro{"id", "Record or account number", Accion::code, "alta",
                         "The column name says it identifies someone"};
const Esperado kEdad{"age", "Age", Accion::age90, "media", "Ages 90 and over must be grouped"};
const Esperado kFecha{"date", "Date", Accion::year, "media", "Dates linked to a person (visits, admissions) are PHI"};
// Category and action match kRegistro, so only the label, the confidence and the reason show which
// of the two rules answered.
const Esperado kUnico{"id", "Unique identifier", Accion::code, "media",
                      "Almost every value is different, so it can identify a row"};

// The reason is a parameter because it carries the kind of identifier and its percentage, which
// change from case to case. This label is for columns named like notes or holding long text;
// texto() is for the shorter ones.
Esperado texto_libre(std::string motivo) {
  return {"text", "Free text with identifiers", Accion::remove, "media", std::move(motivo)};
}
Esperado texto(std::string motivo) {
  return {"text", "Text with identifiers", Accion::remove, "media", std::move(motivo)};
}

// A failed ASSERT returns from this function only, so the caller's loop still runs the remaining
// cases. When a finding comes where none was expected, its reason is printed, which points to the
// rule that fired.
void comprobar(const Caso& k) {
  auto h = juzgar_columna(k.p, k.c);
  ASSERT_EQ(h.has_value(), k.h.has_value()) << k.que << (h ? ": got " + h->motivo : std::string());
  // Presence already matched above, so here both sides are empty and there is nothing to
  // dereference below.
  if (!h) return;
  EXPECT_EQ(h->columna, k.p.nombre) << k.que;
  EXPECT_EQ(h->categoria, k.h->categoria) << k.que;
  EXPECT_EQ(h->etiqueta, k.h->etiqueta) << k.que;
  EXPECT_EQ(h->sugerida, k.h->sugerida) << k.que;
  EXPECT_EQ(h->confianza, k.h->confianza) << k.que;
  EXPECT_EQ(h->motivo, k.h->motivo) << k.que;
}

// The pairs bracket a limit: SSNs and e-mails are found at 70% but not at 60%, URLs at 80% but not
// at 70%. A telling name is enough for SSN and e-mail even when the column is empty, while "tax"
// needs values to back it and gives nothing without a sample. "nss" counts only as a whole word,
// so "nss_paciente" matches and "nssa" does not.
TEST(ReglasPhi, IdentificadoresDirectos) {
  const Caso casos[] = {
      {"ssn 70%", perfil("valor"), conteos(10, 10, [](auto& c) { c.ssn = 7; }), kSsn},
      {"ssn 60%", perfil("valor"), conteos(10, 10, [](auto& c) { c.ssn = 6; }), std::nullopt},
      {"ssn by name, empty", perfil("SSN", "empty", 5, 5, 0), conteos(0, 0), kSsn},
      {"social security", perfil("Social Security Number"), conteos(0, 0), kSsn},
      {"nss word", perfil("nss_paciente"), conteos(0, 0), kSsn},
      {"nss inside a word", perfil("nssa"), conteos(0, 0), std::nullopt},
      {"tax 50%", perfil("Tax ID", "integer"),
       conteos(10, 10,
               [](auto& c) {
                 // Neither count reaches half alone. The 4 bare nine-digit values and the 1
                 // formatted SSN add up to 5 of 10, the 50% in the expected reason; the next row
                 // drops the formatted one and expects nothing.
                 c.nueve_digitos = 4;
                 c.ssn = 1;
               }),
       Esperado{"ssn", "Social Security number", Accion::remove, "alta",
                "50% of the values are 9-digit numbers and the column name says tax / Social Security ID"}},
      {"tax 40%", perfil("Tax ID", "integer"), conteos(10, 10, [](auto& c) { c.nueve_digitos = 4; }), std::nullopt},
      {"contribuyente", perfil("RFC contribuyente", "integer"), conteos(8, 8, [](auto& c) { c.nueve_digitos = 8; }),
       Esperado{"ssn", "Social Security number", Accion::remove, "alta",
                "100% of the values are 9-digit numbers and the column name says tax / Social Security ID"}},
      {"tax, no sample", perfil("tax"), conteos(0, 0), std::nullopt},
      {"email 70%", perfil("valor"), conteos(10, 10, [](auto& c) { c.email = 7; }), kCorreo},
      {"email 60%", perfil("valor"), conteos(10, 10, [](auto& c) { c.email = 6; }), std::nullopt},
      {"e-mail name", perfil("E-Mail", "empty", 3, 3, 0), conteos(0, 0), kCorreo},
      {"url 80%", perfil("valor"), conteos(10, 10, [](auto& c) { c.url_ip = 8; }), kUrl},
      {"url 70%", perfil("valor"), conteos(10, 10, [](auto& c) { c.url_ip = 7; }), std::nullopt},
  };
  for (const auto& k : casos) comprobar(k);
}

// The weaker the name, the more the values must prove. "contact_phone" needs no phone values,
// "phone_type" needs 30% because of its second word, and "Mobile" needs 50%. With no help from the
// name, US-formatted numbers need 70%, and bare ten-digit numbers need at least 20 values and
// nearly all of them: 49 of 50 (98%) passes, while 48 of 50 (96%) leaves "Account" to the record
// rule.
TEST(ReglasPhi, Telefonos) {
  const Caso casos[] = {
      {"contact_phone", perfil("contact_phone"), conteos(10, 10), kTelNombre},
      {"tel word", perfil("Tel."), conteos(10, 10), kTelNombre},
      {"phone_type, vetoed", perfil("phone_type"), conteos(3, 3), std::nullopt},
      {"phone_type, 30% phones", perfil("phone_type"), conteos(10, 10, [](auto& c) { c.tel_general = 3; }), kTelNombre},
      {"phone_type, 20% phones", perfil("phone_type"), conteos(10, 10, [](auto& c) { c.tel_general = 2; }),
       std::nullopt},
      {"phone_type, ten digits and in text count together", perfil("phone_type"),
       conteos(10, 10,
               [](auto& c) {
                 // The largest single count is 2 of 10, short of the 30% that "phone_type" needs.
                 // The finding comes only if the counts are added: 2 of ten digits and 1 inside
                 // text make 3 of 10.
                 c.tel_10 = 2;
                 c.tel_en_texto = 1;
                 c.tel_general = 2;
               }),
       kTelNombre},
      {"mobile 50%", perfil("Mobile"), conteos(10, 10, [](auto& c) { c.tel_general = 5; }),
       Esperado{"phone", "Phone or fax number", Accion::remove, "alta",
                "Column name and values look like phone numbers (50%)"}},
      {"mobile 40%", perfil("Mobile"), conteos(10, 10, [](auto& c) { c.tel_general = 4; }), std::nullopt},
      {"us 70%", perfil("valor"), conteos(10, 10, [](auto& c) { c.tel_us = 7; }), kTelUs},
      {"us 60%", perfil("valor"), conteos(10, 10, [](auto& c) { c.tel_us = 6; }), std::nullopt},
      {"ten digits, 20 values", perfil("valor", "integer"), conteos(20, 20, [](auto& c) { c.tel_10 = 20; }), kTel10},
      {"ten digits, 19 values", perfil("valor", "integer"), conteos(19, 19, [](auto& c) { c.tel_10 = 19; }),
       std::nullopt},
      {"ten digits 98%", perfil("valor", "integer"), conteos(50, 50, [](auto& c) { c.tel_10 = 49; }), kTel10},
      {"ten digits 96% under Account", perfil("Account", "integer"), conteos(50, 50, [](auto& c) { c.tel_10 = 48; }),
       kRegistro},
      {"contact with phones 30%", perfil("Emergency contact"), conteos(10, 10, [](auto& c) { c.tel_en_texto = 3; }),
       Esperado{"phone", "Phone or fax number", Accion::remove, "media",
                "The column names a person or contact and 30% of the values contain phone numbers"}},
      {"contact with phones 20%", perfil("Emergency contact"), conteos(10, 10, [](auto& c) { c.tel_en_texto = 2; }),
       texto("Text contains phone numbers in 20% of rows")},
      {"mom word with e-mails", perfil("mom"), conteos(10, 10, [](auto& c) { c.email_en_texto = 3; }),
       Esperado{"email", "Email address", Accion::remove, "media",
                "The column names a person or contact and 30% of the values contain email addresses"}},
  };
  for (const auto& k : casos) comprobar(k);
}

// A column is free text by its name or by the length of its values, and it is reported only when
// identifiers turn up inside. Kind matters too: "mixed" is searched like text, but "integer" gives
// nothing even with SSNs counted, and a "date" column with the same long-text counts falls through
// to the date rule.
TEST(ReglasPhi, TextoLibre) {
  auto ssn3 = [](ConteosPhi& c) { c.ssn_en_texto = 3; };
  // Sits right on the limits for long text: an average length of 25 and three words or more in 50
  // of 100 values. The cases with 24.9 and with 49 each fall just below one of them.
  auto largo = [](ConteosPhi& c) {
    c.largo_medio = 25;
    c.tres_palabras = 50;
    c.nombre_tras_pista = 10;
  };
  // All 100 values have three words, so only the average length keeps this from being long text.
  // In short text the 10 names are not enough for a finding.
  auto corto = [](ConteosPhi& c) {
    c.largo_medio = 24.9;
    c.tres_palabras = 100;
    c.nombre_tras_pista = 10;
  };
  const Caso casos[] = {
      {"notes with 3 ssns", perfil("Notes"), conteos(100, 100, ssn3),
       texto_libre("Free text contains SSNs in 3% of rows")},
      {"notes without identifiers", perfil("Notes"), conteos(100, 100), std::nullopt},
      {"Comments2 with names", perfil("Comments2"), conteos(100, 100, [](auto& c) { c.nombre_tras_pista = 30; }),
       texto_libre("Free text contains people\u2019s names in 30% of rows")},
      {"long text with names", perfil("valor"), conteos(100, 100, largo),
       texto_libre("Free text contains people\u2019s names in 10% of rows")},
      {"long text, 49% three words", perfil("valor"),
       conteos(100, 100,
               [&](auto& c) {
                 // The shared counts go in first and one is then lowered. In the other order the
                 // 50 would overwrite the 49 and the case would repeat the one before it.
                 largo(c);
                 c.tres_palabras = 49;
               }),
       std::nullopt},
      {"long but not texty", perfil("valor", "date"), conteos(100, 100, largo), kFecha},
      {"short text, names alone", perfil("valor"), conteos(100, 100, corto), std::nullopt},
      {"short text, a phone", perfil("valor", "mixed"),
       conteos(100, 100,
               [&](auto& c) {
                 // One phone in 100 values is enough in short text. The expected reason speaks of
                 // phones alone, although 10 names are counted as well.
                 corto(c);
                 c.tel_en_texto = 1;
               }),
       texto("Text contains phone numbers in 1% of rows")},
      {"not texty, identifiers", perfil("valor", "integer"), conteos(100, 100, ssn3), std::nullopt},
  };
  for (const auto& k : casos) comprobar(k);
}

// Most of these columns have no sample at all, so the name alone must decide. "CP" is the
// exception: it needs the kind "code" and 90% ZIP-like values, and as "text" it gives nothing even
// at 100%. The dates under "DOB" must be reported as birth, whose suggested action differs from
// that for plain dates.
TEST(ReglasPhi, LugaresYFechasPorNombre) {
  const Caso casos[] = {
      {"DOB empty", perfil("DOB", "empty", 4, 4, 0), conteos(0, 0), kNacimiento},
      {"DOB dates: birth before date", perfil("DOB", "date"), conteos(10, 10, [](auto& c) { c.fecha = 10; }),
       kNacimiento},
      {"born word", perfil("born_on"), conteos(0, 0), kNacimiento},
      {"fecha de nacimiento", perfil("Fecha de nacimiento"), conteos(0, 0), kNacimiento},
      {"zip name", perfil("Zip Code"), conteos(0, 0), kZip},
      {"cp with 90% zips", perfil("CP", "code"), conteos(10, 10, [](auto& c) { c.zip = 9; }), kZip},
      {"cp with 80% zips", perfil("CP", "code"), conteos(10, 10, [](auto& c) { c.zip = 8; }), std::nullopt},
      {"cp as text", perfil("CP", "text"), conteos(10, 10, [](auto& c) { c.zip = 10; }), std::nullopt},
      {"address", perfil("Home Address"), conteos(0, 0), kDireccion},
      {"county", perfil("County"), conteos(0, 0), kCiudad},
  };
  for (const auto& k : casos) comprobar(k);
}

// "Name" is accepted without any sample when its kind is "text" but not when it is "empty", unlike
// "SSN" or "DOB", which are reported even when empty. Words such as "Product" or "Lab" veto the
// name. Each helper below raises a single count, so a case exercises one form of name-like values
// at a time.
TEST(ReglasPhi, Nombres) {
  // Names-like values, first form: half of two to five words, D >= 10 or D >= 0.3 N.
  auto varias = [](uint64_t n, uint64_t d) { return conteos(n, d, [n](auto& c) { c.nombre_varias = n / 2; }); };
  // Second form: 80% one or more name-like words, D >= 5 and (D > 19 or D >= 0.5 N).
  auto palabras = [](uint64_t n, uint64_t d) { return conteos(n, d, [n](auto& c) { c.nombre_palabra = n * 8 / 10; }); };
  // In the first form, 10 distinct of 100 pass by number, 9 of 30 pass by share (9 is 0.3 × 30),
  // and 9 of 100 fail both. In the second, 5 of 10 pass by share, 4 of 10 miss the minimum of 5,
  // 20 of 100 pass by number although they are only 20%, and 19 of 100 fail.
  const Caso casos[] = {
      {"Last Name", perfil("Last Name"), conteos(0, 0), kNombre},
      {"Name of null words", perfil("Name", "text"), conteos(0, 0), kNombre},
      {"Name empty", perfil("Name", "empty", 5, 5, 0), conteos(0, 0), std::nullopt},
      {"Product Name vetoed", perfil("Product Name"), varias(100, 50), std::nullopt},
      {"lab name: word veto", perfil("Lab name"), varias(100, 50), std::nullopt},
      {"first with names, D=10", perfil("First"), varias(100, 10), kNombre},
      {"first with names, D=9 of 100", perfil("First"), varias(100, 9), std::nullopt},
      {"first with names, D=9 of 30", perfil("First"), varias(30, 9), kNombre},
      {"first, one-word names, D=5 of 10", perfil("first"), palabras(10, 5), kNombre},
      {"first, one-word names, D=4 of 10", perfil("first"), palabras(10, 4), std::nullopt},
      {"first, one-word names, D=20 of 100", perfil("first"), palabras(100, 20), kNombre},
      {"first, one-word names, D=19 of 100", perfil("first"), palabras(100, 19), std::nullopt},
      {"holder with names", perfil("Holder"), varias(100, 50), kPersona},
      {"holder, codes", perfil("Holder"), conteos(100, 50), std::nullopt},
      {"holder, not texty", perfil("Holder", "integer"), varias(100, 50), std::nullopt},
      {"dad word", perfil("Dad"), palabras(10, 5), kPersona},
      {"patient state vetoed for names", perfil("patient state"), varias(100, 50), std::nullopt},
  };
  for (const auto& k : casos) comprobar(k);
}

// An "Age" column of integers needs no age counts, but a text one needs 85%: 17 of 20 passes, 16
// does not. "age" must be a word of its own, so "homepage" is left alone even when all its values
// could be ages. A column of kind "date" is reported without a sample; a text column needs 85%
// dates.
TEST(ReglasPhi, RegistrosEdadesFechasEIdentificadores) {
  // Uniqueness is measured over filled rows: 25 rows less 5 empty leave 20, so 18 distinct are 90%
  // and pass while 17 are 85% and fail. Codes need more than 10 values. For this rule "id" may sit
  // inside a word, as in "Validity"; integers without it in the name are not reported, however
  // distinct.
  const Caso casos[] = {
      {"patient id codes", perfil("Patient ID", "code", 50, 0, 50), conteos(50, 50), kRegistro},
      {"mrn", perfil("MRN"), conteos(0, 0), kRegistro},
      {"age integer", perfil("Age", "integer"), conteos(10, 10), kEdad},
      {"age text 85%", perfil("patient_age"), conteos(20, 20, [](auto& c) { c.edad = 17; }), kEdad},
      {"age text 80%", perfil("patient_age"), conteos(20, 20, [](auto& c) { c.edad = 16; }), std::nullopt},
      {"homepage integer", perfil("homepage", "integer"), conteos(10, 10, [](auto& c) { c.edad = 10; }), std::nullopt},
      {"kind date", perfil("valor", "date"), conteos(0, 0), kFecha},
      {"85% dates", perfil("valor"), conteos(20, 20, [](auto& c) { c.fecha = 17; }), kFecha},
      {"80% dates", perfil("valor"), conteos(20, 20, [](auto& c) { c.fecha = 16; }), std::nullopt},
      {"half dates, 85% with day numbers", perfil("valor"),
       conteos(20, 20,
               [](auto& c) {
                 // Day numbers can complete a column that is already half dates: 10 + 7 = 17 of
                 // 20, or 85%.
                 c.fecha = 10;
                 c.serial_excel = 7;
               }),
       kFecha},
      {"half dates, 80% with day numbers", perfil("valor"),
       conteos(20, 20,
               [](auto& c) {
                 // One day number fewer gives 16 of 20, or 80%, so the column is not reported
                 // although half of it is dates.
                 c.fecha = 10;
                 c.serial_excel = 6;
               }),
       std::nullopt},
      {"visit: 60% with one date", perfil("Visit"),
       conteos(10, 10,
               [](auto& c) {
                 // Under a name like "Visit" the bar falls to 60%, here 1 + 5 = 6 of 10, but one
                 // real date must be among them. The next row has 6 day numbers and no date and
                 // expects nothing; without a date it takes 90%.
                 c.fecha = 1;
                 c.serial_excel = 5;
               }),
       kFecha},
      {"visit: 60% day numbers only", perfil("Visit"), conteos(10, 10, [](auto& c) { c.serial_excel = 6; }),
       std::nullopt},
      {"visit: 90% day numbers", perfil("Visit", "integer"), conteos(10, 10, [](auto& c) { c.serial_excel = 9; }),
       kFecha},
      {"plain name: 60% day numbers", perfil("valor", "integer"), conteos(10, 10, [](auto& c) { c.serial_excel = 6; }),
       std::nullopt},
      {"code, 11 values all distinct", perfil("valor", "code", 11, 0, 11), conteos(11, 11), kUnico},
      {"code, 10 values", perfil("valor", "code", 10, 0, 10), conteos(10, 10), std::nullopt},
      {"ID, 90% distinct", perfil("ID", "text", 25, 5, 18), conteos(20, 18), kUnico},
      {"ID, 85% distinct", perfil("ID", "text", 25, 5, 17), conteos(20, 17), std::nullopt},
      {"Validity: contains id", perfil("Validity", "integer", 20, 0, 20), conteos(20, 20), kUnico},
      {"integer all distinct", perfil("valor", "integer", 20, 0, 20), conteos(20, 20), std::nullopt},
  };
  for (const auto& k : casos) comprobar(k);
}

// A column gets at most one finding, so these cases pin which rule answers when several fit. SSN
// or e-mail values win over a phone name, birth over ZIP, address over person's name, name over
// record, and record over age and date. Moving a rule in juzgar_columna can change the suggested
// action for such columns without breaking the other tests.
TEST(ReglasPhi, ElOrdenDecide) {
  const Caso casos[] = {
      {"phone column of ssns", perfil("Patient Phone"), conteos(10, 10, [](auto& c) { c.ssn = 10; }), kSsn},
      {"contact_phone of e-mails", perfil("contact_phone"), conteos(10, 10, [](auto& c) { c.email = 10; }), kCorreo},
      {"notes of ssns", perfil("Notes"),
       conteos(10, 10,
               [](auto& c) {
                 // 7 of 10 satisfies both the SSN rule and the search inside notes. The SSN rule
                 // must answer first, with high confidence rather than the medium of free text.
                 c.ssn = 7;
                 c.ssn_en_texto = 7;
               }),
       kSsn},
      {"birth zip: birth first", perfil("birth_zip"), conteos(0, 0), kNacimiento},
      {"street name: address before name", perfil("Street Name"), conteos(0, 0), kDireccion},
      {"member name: name before record", perfil("Member Name"), conteos(0, 0), kNombre},
      {"member age: record before age", perfil("Member Age", "integer"), conteos(10, 10), kRegistro},
      {"date of service for account", perfil("account date", "date"), conteos(0, 0), kRegistro},
  };
  for (const auto& k : casos) comprobar(k);
}

}  // namespace
}  // namespace hk
