// The prefiltered counts and the counts over rows drawn once against the plain sample query,
// on values chosen to sit on the edges of every pattern and on random values.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/motor_sql.h"
#include "base/tablas_temporales.h"
#include "phi/conteos_phi.h"
#include "phi/muestras_a_la_vez.h"
#include "phi/patrones_nativos.h"
#include "unir/apoyo_union.h"

namespace hk {

// Prints the counts in the order of their members.
void PrintTo(const ConteosPhi& c, std::ostream* os) {
  const uint64_t v[] = {c.total,
                        c.distintos,
                        c.ssn,
                        c.nueve_digitos,
                        c.email,
                        c.tel_us,
                        c.tel_10,
                        c.tel_general,
                        c.url_ip,
                        c.zip,
                        c.fecha,
                        c.serial_excel,
                        c.edad,
                        c.nombre_palabra,
                        c.nombre_varias,
                        c.ssn_en_texto,
                        c.tel_en_texto,
                        c.email_en_texto,
                        c.nombre_tras_pista,
                        c.tres_palabras};
  for (uint64_t n : v) *os << n << " ";
  *os << c.largo_medio;
}

namespace {

using prueba::abrir_columna;
using prueba::Celda;
using prueba::nueva_sesion;

ConteosPhi leer(Sesion& s, const std::string& sql) {
  auto c = leer_conteos_phi(s.conexion(), sql);
  EXPECT_TRUE(c.ok()) << c.error() << "\n" << sql;
  return c ? *c : ConteosPhi{};
}

// The three forms over one column: the plain query, the prefiltered one, and the prefiltered
// one over the rows kept in a scratch table.
void comparar_formas(Sesion& s, const std::string& tabla, const std::string& columna, const std::string& que) {
  ConteosPhi referencia = leer(s, sql_muestra_phi(tabla, columna));
  EXPECT_EQ(leer(s, sql_conteos_phi(tabla, columna)), referencia) << que;
  TablasTemporales temporales(s.conexion());
  std::string filas = temporales.nueva("phi_filas");
  prueba::ejecutar(s, sql_filas_muestra_phi(tabla, filas));
  EXPECT_EQ(leer(s, sql_conteos_phi_en_filas(tabla, columna, filas)), referencia) << que;
  // In a statement of several columns, at every place of the batch.
  auto lote = leer_conteos_phi_lote(s.conexion(), sql_conteos_phi_lote(tabla, {columna, columna, columna}, filas), 3);
  ASSERT_TRUE(lote.ok()) << lote.error();
  for (const ConteosPhi& c : *lote) EXPECT_EQ(c, referencia) << que << " (in a batch)";
}

// Values on the edges of every pattern. The prefiltered pattern counts can only be lower than
// the plain ones, and the count of values left after the null words only higher, so equal
// counts over a table show that the prefilter ruled out no value it should have kept.
const std::vector<std::string> kBordes = {
    // Social Security and nine-digit numbers, with non-ASCII digits and separators.
    "123-45-6789", "123-45-678", "1234-5-6789", "123 45 6789", "١٢٣-٤٥-٦٧٨٩", "１２３-４５-６７８９", "123-45-6789 ",
    "123456789", "123456789.0", "123456789.000", "123456789.", "12345678", "1234567890", "+123456789",
    "SSN 123-45-6789 on file", "x123-45-6789", "1123-45-67890", "a123-45-6789b", "123-45-6789\n2",
    // E-mail addresses.
    "ana@example.org", "a.b+c@d.e.fr", "ana@localhost", "@example.org", "ana@@x.org", "ana@ex ample.org",
    "ana\u00a0b@x.org", "ana@x.o", "ñandú@correo.es", "write to ana@example.org today", "ana@x.c0m", "a@b.CO",
    // Phones of every written form.
    "(212) 555-1234", "212-555-1234", "212.555.1234", "212 555 1234", "+1 212 555 1234", "1-212-555-1234",
    "+1(212)555-1234", "(212)555-1234", "2125551234", "12125551234", "+12125551234", "2125551234.0", "2125551234.00",
    "1125551234", "2120551234", "+2125551234", "+1 2125551234", "+112125551234", "112125551234", "2125551234.0.0",
    "2125551234.", "21255512340", "02125551234", "1212555123", "+1212555123", "212-555-12345", "555-1234",
    "+44 20 7946 0958", "+49 (0)30 1234567", "0049 30 12345678", "(0) 1234 567", "1234567", "123456",
    "1234567890123456", "123 456 7890 ext 1", "call 212-555-1234 now", "call 212-555-1234", "x2125551234x",
    "٢١٢٥٥٥١٢٣٤", "+1\t212\t555\t1234", "212\u00a0555\u00a01234", "(212) 555-1234.0",
    // Web addresses and IPs.
    "https://clinic.example/p/1", "http://x", "http:// x", "www.example.com", "WWW.EXAMPLE.COM", "ftp://x.org",
    "192.168.0.1", "1.2.3.4", "1234.1.1.1", "1.2.3", "999.999.999.999", "https://", "www.", "hwww.x",
    // ZIP codes, spreadsheet day numbers, plain numbers.
    "12345", "12345-6789", "1234", "123456", "12345-678", "02134", "18264", "18263", "73051", "73052", "45000.0",
    "45000.00", "45000.5", "45000.", "٤٥٠٠٠", "１２３４５", "-45000", "+45000", "0", "00000", "18264.", "73051.00",
    "73051.01", "18264.0 ", "4500a", "12345-67890", "12345 6789", "123456789.0a", "1234567890.0",
    // Dates of every shape.
    "2024-03-05", "2024/3/5", "2024-3-5 14:30", "2024-03-05T14:30:15", "2024-03-05 14:30:15.123", "2024-03-05T",
    "03/05/2024", "3/5/24", "3/5/2024 10:30", "3/5/2024 10:30:15 PM", "3/5/2024 10:30pm", "3/5/2024 10:30 am",
    "05-03-2024", "5-3-24", "5-Mar-2024", "5 March 2024", "05-Mar-24", "5 Mar., 2024", "5-Sept.-2024", "March 5, 2024",
    "Mar. 5 2024", "Mar 5, 24", "Sept 15, 2024", "Marchember 5, 2024", "2024-03", "٢٠٢٤-٠٣-٠٥", "3/5", "13/13/2024",
    "2024-03-05\n", "5\u00a0Mar\u00a02024",
    // Ages.
    "45", "45.5", "125", "126", "125.0", "125.1", "0", "95 years old", "95 Years Old", "90 y/o", "90 Y/O", "90 yo",
    "90 y.o.", "90yrs.", "90 yr", "30 años", "30 AÑOS", "30 anos", "30 a", "30 a.", "92+", "92 +", "92+ years",
    "92\tyears", "92  old", "92 old", "1000", "abc 45", "45 years young", "٤٥", "45 \u00a0years",
    // Names with ’ and ', hyphens, non-ASCII letters and special case mappings.
    "O\u2019Brien", "O'Brien", "D'Angelo", "Mary-Jane", "A", "Ab", "-Ann", "'Ann", "\u2019Ann", "Ann3", "José",
    "Straße", "İstanbul", "ǅemal", "Σοφία", "ΣΟΦΙΑ", "ς", "Ωmega", "日本", "Mary Ann Smith", "Smith, J.",
    "Smith,  John", "José María", "Ana\u00a0María", "Ana\u3000María", "Ana\tMaría", "Ana\nMaría", "a b c d e f",
    "a b c d e", "Dr. John Smith Jr.", "O\u2019Neil, Mary", "Ann 2", "Ann .", "Ann , Bo",
    // Cues before a name.
    "Spoke with Maria today", "spoke to Ann", "Talked to Ole", "talked with Émile", "Met with Ana", "met with Ana",
    "Habló con Pedro", "habló con Óscar", "Llamó a Inés", "llamo a Inés", "Mr. Smith", "Mrs Lopez", "Ms. Ng", "ms Ng",
    "Sr. Gómez", "Sra. Ruiz", "sra Ruiz", "seen by Mrs. Lopez", "seen by mrs lopez", "MRS. LOPEZ", "Hermes Lopez",
    "Mr.\tSmith", "Mr.\u00a0Smith", "xMr. Smith", "1Mr. Smith", "Mr. ÉMILE", "Mr. Émile",
    // Words and white space of every kind.
    "one two three", "one two", "one  two", "one\ttwo\nthree", "one\u00a0two\u00a0three", "one\u3000two\u3000three",
    "one\u2003two\u2003three", "one\vtwo\vthree", "one\ftwo\rthree", "a\u0085b\u0085c",
    // Null words, empty, oddities.
    "N/A", "n/a", "NULL", "None", "Unknown", "UNK", "İ", "-", "---", "?", "0000-00-00", "Not Applicable", "XXX",
    "N\u0130L", "UN\u212ANOWN", "\u212Aelvin", "PEND\u0130NG", "M\u0130SS\u0130NG", "Ｎ/Ａ", "NaN", "#N/A", "Sin Datos",
    "NO APLICA", "S/D", "Desconocido", "DESCONOCİDA", "Ninguno", "nd", "N.A.", "n/a/", "n /a", "NOT APPLICABLE!",
    "NOT APPLİCABLE", "nót applicable", "x\u0301", "xx\u200b", "Pendiente", "tba", "TBD", "", " ", "\u00a0", "\u3000",
    "\t", "\n", "x", "@", "()", "+", "...", "\\d", "'", "''", "%", "_"};

TEST(PatronesNativos, BordesDeCadaPatron) {
  Sesion s = nueva_sesion();
  std::vector<Celda> valores(kBordes.begin(), kBordes.end());
  valores.emplace_back(std::nullopt);
  abrir_columna(s, "bordes", "bordes.csv", "v", valores);
  comparar_formas(s, "bordes", "v", "the edge values");
  if (!::testing::Test::HasFailure()) return;

  // Each value alone, so that a value ruled out wrongly is named.
  for (size_t i = 0; i < kBordes.size(); ++i) {
    std::string id = "b" + std::to_string(i);
    abrir_columna(s, id, id + ".csv", "v", {kBordes[i], kBordes[i] + " and more words"});
    ConteosPhi referencia = leer(s, sql_muestra_phi(id, "v"));
    EXPECT_EQ(leer(s, sql_conteos_phi(id, "v")), referencia) << "value: «" << kBordes[i] << "»";
  }
}

// Random values over an alphabet that sits on the patterns' edges, with a fixed seed.
std::string valor_al_azar(std::mt19937& g) {
  static const std::vector<std::string> piezas = {
      "0",     "1",   "2",    "5",  "9",  "12",   "123",  "2125551234", "123-45-6789", "-",        ".",      "/",
      " ",     "  ",  "\t",   "\n", "@",  "(",    ")",    "+",          ",",           ":",        "'",      "\u2019",
      "a",     "Ab",  "x",    "Mr", "Ms", "Sra.", "poke", "met",        "www.",        "https://", "com",    "y/o",
      "years", "old", "años", "é",  "ß",  "İ",    "Σ",    "ǅ",          "٣",           "５",       "\u00a0", "\u3000",
      "n/a",   "Mar", "PM",   "E",  "00", ".0",   "+1",   "45000",      "73051"};
  std::uniform_int_distribution<size_t> cuantas(1, 6), cual(0, piezas.size() - 1);
  std::string v;
  for (size_t n = cuantas(g); n > 0; --n) v += piezas[cual(g)];
  return v;
}

TEST(PatronesNativos, ValoresAlAzar) {
  Sesion s = nueva_sesion();
  for (uint32_t semilla : {7u, 1234u, 98765u}) {
    std::mt19937 g(semilla);
    std::vector<Celda> valores;
    for (int i = 0; i < 4000; ++i) {
      if (i % 97 == 0)
        valores.emplace_back(std::nullopt);
      else
        valores.emplace_back(valor_al_azar(g));
    }
    std::string id = "azar" + std::to_string(semilla);
    abrir_columna(s, id, id + ".csv", "v", valores);
    comparar_formas(s, id, "v", "seed " + std::to_string(semilla));
  }
}

// The sample's rows do not depend on what is read from them: over and under 200,000 rows, with
// one thread and several, the counts over the row ids drawn once equal each column's own sample.
TEST(PatronesNativos, FilasDeLaMuestraIgualesParaCadaColumna) {
  Sesion s = nueva_sesion();
  for (int filas : {1500, 230000}) {
    std::string t = "m" + std::to_string(filas);
    prueba::ejecutar(
        s,
        "CREATE TABLE " + t +
            " AS SELECT CASE hash(range) % 5 WHEN 0 THEN lpad((hash(range) % 1000)::VARCHAR, 3, '0') || '-45-6789' "
            "WHEN 1 THEN 'n/a' WHEN 2 THEN (hash(range) % 100)::VARCHAR ELSE 'Ann ' || (hash(range) % 997) END AS a, "
            "CASE WHEN hash(range * 3) % 4 = 0 THEN NULL ELSE (hash(range * 7) % 50000)::VARCHAR END AS b, "
            "range::VARCHAR AS c FROM range(" +
            std::to_string(filas) + ")");
    for (int hilos : {1, 4, 0}) {
      if (hilos > 0)
        prueba::ejecutar(s, "SET threads TO " + std::to_string(hilos));
      else
        prueba::ejecutar(s, "RESET threads");
      for (const char* c : {"a", "b", "c"})
        comparar_formas(s, t, c, t + "." + c + " with threads " + std::to_string(hilos));
    }
    std::vector<std::string> columnas = {"a", "b", "c"};
    {
      TablasTemporales temporales(s.conexion());
      std::string ids = temporales.nueva("phi_filas");
      prueba::ejecutar(s, sql_filas_muestra_phi(t, ids));
      auto lote = leer_conteos_phi_lote(s.conexion(), sql_conteos_phi_lote(t, columnas, ids), columnas.size());
      ASSERT_TRUE(lote.ok()) << lote.error();
      for (size_t i = 0; i < columnas.size(); ++i)
        EXPECT_EQ((*lote)[i], leer(s, sql_muestra_phi(t, columnas[i]))) << t << "." << columnas[i] << " in a batch";
    }
    // With one extra connection the columns go in batches of several.
    for (unsigned hilos : {3u, 1u}) {
      auto r = contar_muestras_a_la_vez(s, t, columnas, hilos, [] { return true; });
      for (size_t i = 0; i < columnas.size(); ++i) {
        ASSERT_TRUE(r[i] && r[i]->ok()) << columnas[i];
        EXPECT_EQ(**r[i], leer(s, sql_muestra_phi(t, columnas[i]))) << t << "." << columnas[i] << " threads " << hilos;
      }
    }
    EXPECT_EQ(prueba::tablas_temporales(s), 0);
  }
}

// The fixed-shape patterns are decided by their native matcher alone: value by value, it agrees
// with the regular expression on edge and random values (seed printed on failure).
TEST(PatronesNativos, MatchersExactosValorPorValor) {
  Sesion s = nueva_sesion();
  std::vector<Celda> valores(kBordes.begin(), kBordes.end());
  const uint32_t semilla = 4242;
  std::mt19937 g(semilla);
  static const std::vector<std::string> piezas = {"0", "1",  "2", "9",     "12345", "1234",  "-",     ".", ".0", "0",
                                                  "+", "+1", "5", "18264", "73051", "73052", "18263", "٣", " ",  "a"};
  std::uniform_int_distribution<size_t> cuantas(1, 7), cual(0, piezas.size() - 1);
  for (int i = 0; i < 20000; ++i) {
    std::string v;
    for (size_t n = cuantas(g); n > 0; --n) v += piezas[cual(g)];
    valores.emplace_back(v);
  }
  abrir_columna(s, "exactos", "exactos.csv", "v", valores);
  const std::pair<uint32_t, std::string> casos[] = {
      {kCandSsn, R"(regexp_full_match(v, '\d{3}-\d{2}-\d{4}'))"},
      {kCandNueveDigitos, R"(regexp_full_match(v, '\d{9}(\.0+)?'))"},
      {kCandTel10, R"(regexp_full_match(v, '(\+?1)?[2-9]\d{2}[2-9]\d{6}(\.0+)?'))"},
      {kCandZip, R"(regexp_full_match(v, '\d{5}(-\d{4})?'))"},
      {kCandSerial, R"(regexp_full_match(v, '\d{5}(\.0+)?') AND TRY_CAST(v AS DOUBLE) BETWEEN 18264 AND 73051)"},
  };
  for (const auto& [bit, condicion] : casos) {
    const std::string desde = " FROM (SELECT trim(v) AS v FROM exactos) WHERE v IS NOT NULL AND v <> ''";
    auto distintos =
        engine_query_row_i64(s.conexion(), "SELECT count_if(((hk_candidatos_phi(v) & " + std::to_string(bit) +
                                               ") <> 0) <> (" + condicion + "))" + desde);
    auto coinciden = engine_query_row_i64(s.conexion(), "SELECT count_if(" + condicion + ")" + desde);
    ASSERT_TRUE(distintos.ok() && coinciden.ok()) << condicion;
    EXPECT_EQ(*distintos, 0) << condicion << " seed " << semilla;
    EXPECT_GT(*coinciden, 0) << condicion << " never matched: the values do not reach it";
  }
}

TEST(PatronesNativos, CandidatosDeValoresConocidos) {
  EXPECT_NE(candidatos_phi("123-45-6789") & kCandSsn, 0u);
  EXPECT_EQ(candidatos_phi("hello") & (kCandSsn | kCandEmail | kCandFecha | kCandTelGeneral), 0u);
  EXPECT_NE(candidatos_phi("hello") & kCandNombrePalabra, 0u);
  EXPECT_EQ(candidatos_phi(""), 0u);
}

}  // namespace
}  // namespace hk
