// Detection against real tables: the sample query's counts, null words, the sample size, the
// order of findings, hostile column names and the failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phi/conteos_phi.h"
#include "phi/detectar_phi.h"
#include "phi/muestras_a_la_vez.h"
#include "phi/reglas_phi.h"
#include "unir/apoyo_union.h"

namespace hk {
namespace {

using prueba::abrir_columna;
using prueba::abrir_tabla;
using prueba::Celda;
using prueba::nueva_sesion;

using Miembro = uint64_t ConteosPhi::*;

// Loads the values as column v of a table of their own and counts them. The static counter gives
// each call a new id (c1, c2 and so on), so one session can hold many sets without a name clash. A
// failed count is reported without ending the test and comes back as all zeros, so the caller's
// own checks go on.
ConteosPhi contar_valores(Sesion& s, const std::vector<Celda>& valores) {
  static int n = 0;
  std::string id = "c" + std::to_string(++n);
  abrir_columna(s, id, id + ".csv", "v", valores);
  auto c = contar_muestra_phi(s, id, "v");
  EXPECT_TRUE(c.ok()) << c.error();
  return c ? *c : ConteosPhi{};
}

TEST(ConteosPhi, CadaPatronSobreUnValor) {
  // The value is the only row of its table: each member in si must count 1 and each in no must
  // count 0. Members in neither list are not checked, so an overlap that matters has to be written
  // down.
  struct Caso {
    const char* valor;
    std::vector<Miembro> si;
    std::vector<Miembro> no;
  };
  using C = ConteosPhi;
  // Several rows sit on either side of a limit. 12345, 45000 and 80000 are all ZIP codes, but only
  // 45000 lies in the spreadsheet day range of 18264 to 73051. 2125551234 is a ten-digit phone
  // while 1125551234 is not, because the area code must start with 2 to 9. 126 is just past the
  // highest age, and mrs without its capital is no cue for a name.
  const Caso casos[] = {
      {"123-45-6789", {&C::ssn, &C::ssn_en_texto}, {&C::nueve_digitos, &C::tel_us}},
      {"123456789", {&C::nueve_digitos}, {&C::ssn, &C::tel_10}},
      {"123456789.00", {&C::nueve_digitos}, {}},
      {"ana.o@example.org", {&C::email, &C::email_en_texto}, {&C::url_ip}},
      {"ana@localhost", {}, {&C::email}},
      {"(212) 555-1234", {&C::tel_us, &C::tel_en_texto, &C::tel_general}, {&C::tel_10}},
      {"+1 212-555-1234", {&C::tel_us, &C::tel_general}, {}},
      {"2125551234", {&C::tel_10, &C::tel_general}, {&C::tel_us, &C::nueve_digitos}},
      {"2125551234.0", {&C::tel_10}, {}},
      {"1125551234", {&C::tel_general}, {&C::tel_10}},
      {"call 555-123-4567 now", {&C::tel_en_texto, &C::tres_palabras}, {&C::tel_us}},
      {"ref 1555-123-45670", {}, {&C::tel_en_texto}},
      {"https://clinic.example/a?b=1", {&C::url_ip}, {}},
      {"www.example.com", {&C::url_ip}, {}},
      {"192.168.0.1", {&C::url_ip}, {&C::fecha}},
      {"12345", {&C::zip}, {&C::serial_excel}},
      {"12345-6789", {&C::zip}, {}},
      {"45000", {&C::zip, &C::serial_excel}, {}},
      {"80000", {&C::zip}, {&C::serial_excel}},
      {"2024-03-05", {&C::fecha}, {}},
      {"2024/3/5 14:30:15.5", {&C::fecha}, {}},
      {"03/05/2024 10:30 PM", {&C::fecha}, {}},
      {"3/5/24", {&C::fecha}, {}},
      {"05-03-2024", {&C::fecha}, {}},
      {"5-Mar-2024", {&C::fecha}, {}},
      {"March 5, 2024", {&C::fecha}, {}},
      {"2024-03", {}, {&C::fecha}},
      {"45", {&C::edad}, {}},
      {"45 Years Old", {&C::edad, &C::tres_palabras}, {}},
      {"92+", {&C::edad}, {}},
      {"30 años", {&C::edad}, {}},
      {"101 y/o", {&C::edad}, {}},
      {"126", {}, {&C::edad}},
      {"O\u2019Brien", {&C::nombre_palabra}, {&C::nombre_varias}},
      {"D'Angelo", {&C::nombre_palabra}, {}},
      {"A", {}, {&C::nombre_palabra}},
      {"Mary Ann Smith", {&C::nombre_varias, &C::tres_palabras}, {&C::nombre_palabra}},
      {"Smith, J.", {&C::nombre_varias}, {}},
      {"José María", {&C::nombre_varias}, {}},
      {"Spoke with Maria today", {&C::nombre_tras_pista}, {}},
      {"seen by Mrs. Lopez", {&C::nombre_tras_pista}, {}},
      {"habló con Pedro", {&C::nombre_tras_pista}, {}},
      {"seen by mrs lopez", {}, {&C::nombre_tras_pista}},
      {"Hermes Lopez", {}, {&C::nombre_tras_pista}},
      {"id 123-45-67890", {}, {&C::ssn_en_texto}},
  };
  // One session serves all the cases; contar_valores keeps their tables apart.
  Sesion s = nueva_sesion();
  for (const auto& k : casos) {
    ConteosPhi c = contar_valores(s, {std::string(k.valor)});
    EXPECT_EQ(c.total, 1u) << k.valor;
    for (Miembro m : k.si) EXPECT_EQ(c.*m, 1u) << k.valor;
    for (Miembro m : k.no) EXPECT_EQ(c.*m, 0u) << k.valor;
  }
}

TEST(ConteosPhi, ConsultaConNombresCitados) {
  // Both names carry a double quote, which must come out doubled so that the rest of the text,
  // DROP TABLE included, stays inside the quoted identifier. Comparing rfind from position 0 with
  // 0 means that the query starts with this text.
  std::string q = sql_muestra_phi("t\"1", "a\"b; DROP TABLE t1; --'");
  EXPECT_EQ(q.rfind("WITH b AS (SELECT trim(CAST(\"a\"\"b; DROP TABLE t1; --'\" AS VARCHAR)) AS v FROM \"t\"\"1\" "
                    "USING SAMPLE reservoir(200000 ROWS) REPEATABLE (42)), x AS (SELECT v FROM b WHERE v IS NOT NULL "
                    "AND v <> '' AND lower(v) NOT IN ('unknown', 'unk', ",
                    0),
            0u)
      << q;
  // Fixes the end of the null word list and the order of the first result columns: total, distinct
  // values, then Social Security numbers.
  EXPECT_NE(q.find("'xxx', '0000-00-00')) SELECT (count(*))::BIGINT, (count(DISTINCT v))::BIGINT, "
                   "(count_if(regexp_full_match(v, '\\d{3}-\\d{2}-\\d{4}')))::BIGINT, "),
            std::string::npos)
      << q;
  // The apostrophe in the name pattern stands inside an SQL string, so it has to be doubled there.
  EXPECT_NE(q.find("regexp_full_match(v, '\\p{L}[\\p{L}\u2019''-]+')"), std::string::npos) << q;
  EXPECT_TRUE(q.ends_with(", coalesce(avg(length(v)), 0)::DOUBLE FROM x")) << q;
}

TEST(ConteosPhi, PalabrasNulasVaciosYLargoMedio) {
  Sesion s = nueva_sesion();
  // Of the fourteen values only " abc " and the two abcde survive. Trimming comes before the
  // filter, so the blanks turn into empty text and drop out, and case does not matter for the null
  // words.
  ConteosPhi c = contar_valores(s, {"N/A", "unknown", "  ", "", std::nullopt, "0000-00-00", "XXX", "Pendiente",
                                    "Not Applicable", " abc ", "abcde", "abcde", "-", "#N/A"});
  EXPECT_EQ(c.total, 3u);
  EXPECT_EQ(c.distintos, 2u);
  // Lengths are taken after trimming: (3 + 5 + 5) / 3. With its blanks kept, " abc " would count
  // 5.
  EXPECT_DOUBLE_EQ(c.largo_medio, 13.0 / 3.0);

  // With all rows filtered out the average is NULL in SQL; the query turns it into 0, so the
  // counts equal a default ConteosPhi. A table with no rows must end the same way.
  ConteosPhi nada = contar_valores(s, {std::nullopt, "n/a", "   "});
  EXPECT_EQ(nada, ConteosPhi{});
  EXPECT_EQ(contar_valores(s, {}), ConteosPhi{});
}

TEST(ConteosPhi, MuestraDeDoscientosMilRepetible) {
  Sesion s = nueva_sesion();
  // Each third row is a Social Security number, 76,667 of the 230,000, so a sample of 200,000
  // should hold about 66,667. The bounds below leave room around that figure and still fail for a
  // sample that favours one kind of row.
  prueba::ejecutar(s,
                   "CREATE TABLE g AS SELECT CASE WHEN range % 3 = 0 THEN '123-45-6789' ELSE 'x' || range END AS v "
                   "FROM range(230000)");
  auto a = contar_muestra_phi(s, "g", "v");
  auto b = contar_muestra_phi(s, "g", "v");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->total, 200000u);
  // The sample has a fixed seed, so a second run draws the same rows and each count agrees, not
  // just the total.
  EXPECT_EQ(*a, *b);
  EXPECT_GT(a->ssn, 60000u);
  EXPECT_LT(a->ssn, 73000u);
}

// Joins column and category into one text per finding, so a single comparison checks which columns
// were found, how they were judged and in what order.
std::vector<std::string> columnas_de(const std::vector<Hallazgo>& v) {
  std::vector<std::string> r;
  for (const auto& h : v) r.push_back(h.columna + ":" + h.categoria);
  return r;
}

TEST(DetectarPhi, HallazgosEnOrdenDeColumnas) {
  Sesion s = nueva_sesion();
  prueba::Filas filas;
  // Each row differs in most columns. The day of birth runs from 1 to 28 and gets a leading zero
  // below 10: i = 8 gives 09, i = 9 gives 10 and i = 28 starts again at 01. The visit day stays
  // between 1 and 9, so its fixed zero is enough.
  for (int i = 0; i < 30; ++i) {
    std::string n = std::to_string(i);
    filas.push_back({"v" + n, "1980-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1),
                     "person" + n + "@example.org", "Spoke with Maria about visit " + n, std::to_string(20 + i),
                     "2024-05-0" + std::to_string(i % 9 + 1), "00" + std::to_string(100 + i), "blue",
                     std::string("N/A")});
  }
  abrir_tabla(s, "t1", "a.csv", {"plain", "DOB", "contact", "Notes", "Age", "visit_date", "code", "color", "Last Name"},
              filas);
  auto r = detectar_phi(s, "t1");
  ASSERT_TRUE(r.ok()) << r.error();
  // The findings follow the table's columns. plain and color are missing: thirty different values
  // are not enough for plain to be called an identifier, although code is. Last Name holds only
  // N/A, so its finding rests on the column name.
  EXPECT_EQ(columnas_de(*r), (std::vector<std::string>{"DOB:birth", "contact:email", "Notes:text", "Age:age",
                                                       "visit_date:date", "code:id", "Last Name:name"}));
  EXPECT_EQ((*r)[1].motivo, "Contains email addresses");
  EXPECT_EQ((*r)[1].confianza, "alta");
  EXPECT_EQ((*r)[2].motivo, "Free text contains people\u2019s names in 100% of rows");
  // Indexes count findings, not columns: 4 is visit_date and 5 is code, since plain and color take
  // no place.
  EXPECT_EQ((*r)[4].sugerida, Accion::year);
  EXPECT_EQ((*r)[5].sugerida, Accion::code);
  EXPECT_EQ((*r)[5].motivo, "Almost every value is different, so it can identify a row");
  EXPECT_EQ((*r)[5].etiqueta, "Unique identifier");

  // The same table scanned again gives the same findings, and so does profiling first and then
  // judging column after column.
  auto otra = detectar_phi(s, "t1");
  ASSERT_TRUE(otra.ok());
  EXPECT_EQ(*otra, *r);
  auto perfil = perfilar_tabla(s, "t1");
  ASSERT_TRUE(perfil.ok());
  std::vector<Hallazgo> uno_a_uno;
  for (const auto& p : perfil->columnas) {
    auto h = detectar_columna(s, "t1", p);
    ASSERT_TRUE(h.ok()) << h.error();
    // The result wraps an optional: the outer level tells whether the scan worked, the inner one
    // whether the column gave a finding. That is why it is dereferenced twice.
    if (*h) uno_a_uno.push_back(**h);
  }
  EXPECT_EQ(uno_a_uno, *r);
}

TEST(DetectarPhi, MuestrasALaVezIgualesQueUnaTrasOtra) {
  Sesion s = nueva_sesion();
  // The columns cover different outcomes: a has all values different, b only seven, c is shaped
  // like 555-12-0000 throughout and d is all NULL. The name falta, added to the list below, is no
  // column of the table.
  prueba::ejecutar(s,
                   "CREATE TABLE t1 AS SELECT range::VARCHAR AS a, 'x' || (range % 7) AS b, "
                   "'555-12-' || lpad(range::VARCHAR, 4, '0') AS c, NULL::VARCHAR AS d FROM range(3000)");
  const std::vector<std::string> columnas = {"a", "b", "c", "d", "falta"};
  bool llamado = false;
  // The last argument is the caller's other work; the flag proves that it was run. The assignment
  // also returns true, which reports that work as successful.
  auto r = contar_muestras_a_la_vez(s, "t1", columnas, 3, [&] { return llamado = true; });
  EXPECT_TRUE(llamado);
  ASSERT_EQ(r.size(), columnas.size());
  for (size_t i = 0; i < columnas.size(); ++i) {
    // A filled slot means that the column was tried, even if its count failed. For falta the slot
    // holds an error, which must be the same one that the single count gives.
    ASSERT_TRUE(r[i].has_value()) << columnas[i];
    auto uno = contar_muestra_phi(s, "t1", columnas[i]);
    ASSERT_EQ(r[i]->ok(), uno.ok()) << columnas[i];
    if (uno.ok())
      EXPECT_EQ(**r[i], *uno) << columnas[i];
    else
      EXPECT_EQ(r[i]->error(), uno.error());
  }
  EXPECT_EQ((*r[2])->ssn, 3000u);

  // Without extra connections and with the other work failed, nothing is counted.
  auto nada = contar_muestras_a_la_vez(s, "t1", columnas, 0, [] { return false; });
  ASSERT_EQ(nada.size(), columnas.size());
  // An empty slot is not an error: it says that the column still has no count.
  for (const auto& x : nada) EXPECT_FALSE(x.has_value());
}

TEST(DetectarPhi, NombresHostilesSeJuzganNormalmente) {
  Sesion s = nueva_sesion();
  // Quotes, semicolons, braces and placeholder-like text must reach neither the SQL nor the
  // messages as anything but a name. SELECT gives no finding, yet as a reserved word it has to be
  // quoted for the scan to get through.
  const std::vector<std::string> nombres = {"Phone\"; DROP TABLE t1; --",
                                            "e-mail'); DELETE FROM t1; --",
                                            "{0} {1} $T $P SSN",
                                            "SELECT",
                                            "zip;code",
                                            "addr\"\"ess{}"};
  // The cells are all x, so whatever is found comes from the column names.
  prueba::Filas filas(12, std::vector<Celda>(nombres.size(), Celda("x")));
  abrir_tabla(s, "t1", "a.csv", nombres, filas);
  auto r = detectar_phi(s, "t1");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(columnas_de(*r),
            (std::vector<std::string>{nombres[0] + ":phone", nombres[1] + ":email", nombres[2] + ":ssn",
                                      nombres[4] + ":zip", nombres[5] + ":address"}));
  // The twelve rows are still there, so no DROP or DELETE in a name was carried out.
  EXPECT_EQ(contar_filas(s, "t1").valor(), 12u);
}

TEST(DetectarPhi, TablasVaciasYSinColumnas) {
  Sesion s = nueva_sesion();
  abrir_tabla(s, "t1", "vacia.csv", {"SSN", "Name", "Age", "DOB"}, {});
  auto r = detectar_phi(s, "t1");
  ASSERT_TRUE(r.ok()) << r.error();
  // Without rows only the column name can speak. It is enough for SSN and DOB, while Name and Age
  // give no finding here.
  EXPECT_EQ(columnas_de(*r), (std::vector<std::string>{"SSN:ssn", "DOB:birth"}));
  EXPECT_EQ((*r)[0].motivo, "Looks like 123-45-6789");

  prueba::ejecutar(s, "CREATE TABLE t2 (x VARCHAR)");
  // The entry is added by hand because the table was made directly in SQL. With nothing to judge,
  // the scan succeeds with an empty list.
  s.abiertas.push_back(Tabla{"t2", "nada.csv", "/datos/nada.csv", std::nullopt, {}, 0});
  auto nada = detectar_phi(s, "t2");
  ASSERT_TRUE(nada.ok()) << nada.error();
  EXPECT_TRUE(nada->empty());
}

TEST(DetectarPhi, ResultadoYOrigenDesconocido) {
  Sesion s = nueva_sesion();
  auto sin = detectar_phi(s, "t9");
  ASSERT_FALSE(sin.ok());
  EXPECT_EQ(sin.error(), "No open file with id t9.");
  auto antes = detectar_phi(s, "resultado");
  ASSERT_FALSE(antes.ok());
  EXPECT_NE(antes.error().find("resultado"), std::string::npos) << antes.error();
  // An internal-looking table name is answered like an unknown id, so callers cannot scan it by
  // naming it.
  EXPECT_EQ(detectar_phi(s, "cmp_cambios").error(), "No open file with id cmp_cambios.");

  // Once a table called resultado exists it can be scanned with no entry in the list of open
  // files.
  prueba::ejecutar(s, "CREATE TABLE resultado AS SELECT 'a' || range || '@x.org' AS correo_trabajo FROM range(5)");
  auto r = detectar_phi(s, "resultado");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(columnas_de(*r), std::vector<std::string>{"correo_trabajo:email"});
}

TEST(DetectarPhi, UnFalloDeLaMuestraTerminaElRecorrido) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "SSN", {"1"});
  // A profile made by hand for a column that the table does not have, so the sample query itself
  // must fail and its message must name the column.
  PerfilColumna p;
  p.nombre = "no_existe";
  p.tipo = "text";
  auto r = detectar_columna(s, "t1", p);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("no_existe"), std::string::npos) << r.error();

  // A column the table lost: the scan fails with the database's message and gives no list.
  s.abiertas[0].columnas.push_back("perdida");
  // SSN on its own would give a finding, so a failure here shows that findings already made are
  // not returned as a partial answer.
  auto t = detectar_phi(s, "t1");
  ASSERT_FALSE(t.ok());
  EXPECT_NE(t.error().find("perdida"), std::string::npos) << t.error();
}

}  // namespace
}  // namespace hk
