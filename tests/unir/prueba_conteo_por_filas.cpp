// The step counts, samples and suggestions taken from the rows of the left table (its key table
// left to be made) and from the key tables themselves equal those of the plain statements over
// key tables: on values that sit on the edges of every cleanup, on random values, with repeated
// keys, for every set of cleanups.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>

#include "base/consultas.h"
#include "unir/apoyo_union.h"
#include "unir/atajos_limpieza.h"
#include "unir/expresion_limpieza.h"
#include "unir/mapas_clave.h"
#include "unir/union.h"

namespace hk {
namespace {

using prueba::abrir_columna;
using prueba::Celda;
using prueba::ejecutar;
using prueba::filas_distintas;
using prueba::nueva_sesion;
using prueba::tablas_temporales;
using prueba::valores_dificiles;

// Bit i of the number sets the flag of row i of tabla_limpiezas(), so what a number means depends
// on the order of that table. For example, 5 is binary 101 and turns on the first and the third
// cleanup. Bits past the last row are ignored.
Limpieza limpieza_de(int bits) {
  Limpieza l;
  int i = 0;
  for (const auto& c : tabla_limpiezas()) l.*(c.bandera) = (bits >> i++) & 1;
  return l;
}

// Joins the causes of the flags that are on, in table order, to tell in a failure message which
// set of cleanups was being tried.
std::string nombre(const Limpieza& l) {
  std::string r;
  for (const auto& c : tabla_limpiezas())
    if (l.*(c.bandera)) r += std::string(c.causa) + " ";
  return r.empty() ? "(none)" : r;
}

// What one way of computing gives for one step. Both referencia and medido return it, so that
// their results can be compared field by field.
struct Pasos {
  ConteoPaso c;
  std::vector<Sugerencia> sugerencias;
};

// Ties the fields of both sides in the same order and compares them pairwise. A field added to
// ConteoPaso goes unchecked until it is added to both ties. The samples are compared as lists, so
// their order counts too.
bool operator==(const ConteoPaso& a, const ConteoPaso& b) {
  return std::tie(a.filas_izq, a.filas_der, a.vacias_izq, a.vacias_der, a.solas_izq, a.solas_der, a.producto,
                  a.repetidas_der, a.ejemplos_izq,
                  a.ejemplos_der) == std::tie(b.filas_izq, b.filas_der, b.vacias_izq, b.vacias_der, b.solas_izq,
                                              b.solas_der, b.producto, b.repetidas_der, b.ejemplos_izq, b.ejemplos_der);
}

// The brackets around each sample show the spaces at its ends: the key " b" prints as [ b].
std::string texto(const ConteoPaso& c) {
  std::string r = "filas " + std::to_string(c.filas_izq) + "/" + std::to_string(c.filas_der) + " vacias " +
                  std::to_string(c.vacias_izq) + "/" + std::to_string(c.vacias_der) + " solas " +
                  std::to_string(c.solas_izq) + "/" + std::to_string(c.solas_der) + " producto " +
                  std::to_string(c.producto) + " repetidas " + std::to_string(c.repetidas_der) + " ejemplos";
  for (const auto& e : c.ejemplos_izq) r += " [" + e + "]";
  r += " /";
  for (const auto& e : c.ejemplos_der) r += " [" + e + "]";
  return r;
}

// The step's counts and suggestions as the plain statements give them: key tables grouped by
// raw key, the plain cleaned-key expression, the counts of both sides through a left join of the
// sides grouped by cleaned key, the samples through NOT EXISTS, each suggestion counted apart.
Pasos referencia(Sesion& s, const Paso& p, const Limpieza& l, const std::vector<OrdenFecha>& orden_izq,
                 const std::vector<OrdenFecha>& orden_der) {
  // Both sides get the same column names, k0, k1 and so on, whatever their fields are called. That
  // lets one list and one cleaned-key expression serve for the left and the right table.
  std::vector<std::string> alias;
  std::string items_i, items_d, lista;
  for (size_t i = 0; i < p.claves.size(); ++i) {
    alias.push_back(comillas("k" + std::to_string(i)));
    items_i += (i ? ", " : "") + comillas(p.claves[i].izq) + " AS " + alias[i];
    items_d += (i ? ", " : "") + comillas(p.claves[i].der) + " AS " + alias[i];
    lista += (i ? ", " : "") + alias[i];
  }
  // GROUP BY ALL groups by the key columns, and n keeps how many rows held each raw key: three
  // rows "K7" become one row with n = 3. Later sums over n therefore count table rows, not
  // distinct keys. The left side is p.contra and the right side p.tabla. OR REPLACE is needed
  // because the tests call this repeatedly in one session.
  ejecutar(s, "CREATE OR REPLACE TEMP TABLE ref_izq AS SELECT " + items_i + ", count(*)::BIGINT AS n FROM " +
                  comillas(p.contra) + " GROUP BY ALL; CREATE OR REPLACE TEMP TABLE ref_der AS SELECT " + items_d +
                  ", count(*)::BIGINT AS n FROM " + comillas(p.tabla) + " GROUP BY ALL");
  // Writes the cleaned key of a side under the cleanups x. The flags live in a plain bool array
  // because a std::vector<bool> cannot be viewed as a span of bool. A key with no entry in orden
  // counts as not day first, so an empty orden is accepted.
  auto clave = [&](const Limpieza& x, const std::vector<OrdenFecha>& orden) {
    auto dia = std::make_unique<bool[]>(alias.size());
    for (size_t i = 0; i < alias.size(); ++i) dia[i] = i < orden.size() && orden[i] == "DMY";
    return expresion_clave_compuesta(x, alias, std::span<const bool>(dia.get(), alias.size()));
  };
  // The raw columns stay beside the cleaned key k: matching goes by k, while the samples show the
  // value as it was written.
  ejecutar(s, "CREATE OR REPLACE TEMP TABLE ref_cl AS SELECT " + lista + ", n, " + clave(l, orden_izq) +
                  " AS k FROM ref_izq; CREATE OR REPLACE TEMP TABLE ref_cr AS SELECT " + lista + ", n, " +
                  clave(l, orden_der) + " AS k FROM ref_der");
  // Runs a statement that gives n numbers. If it fails, the failure is recorded and the resize
  // still leaves n zeros, so the callers can index the result without a check of their own.
  auto numeros = [&](const std::string& sql, size_t n) {
    auto r = consultar_enteros(s.conexion(), sql, n);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error()) << "\n" << sql;
    std::vector<uint64_t> v;
    if (r)
      for (auto x : *r) v.push_back(static_cast<uint64_t>(x));
    v.resize(n);
    return v;
  };
  Pasos r;
  // The same statement is run twice with the sides swapped, because each run counts the rows,
  // empty keys and unmatched rows of its first table. The product of the step is read from the
  // first run alone.
  auto a = numeros(sql_conteo_claves("ref_cl", "ref_cr", true), 4);
  auto b = numeros(sql_conteo_claves("ref_cr", "ref_cl", false), 4);
  r.c.filas_izq = a[0];
  r.c.vacias_izq = a[1];
  r.c.solas_izq = a[2];
  r.c.producto = a[3];
  r.c.filas_der = b[0];
  r.c.vacias_der = b[1];
  r.c.solas_der = b[2];
  // Counts keys, not rows: a cleaned key that three right rows share adds one. Empty keys are left
  // out even if they repeat.
  r.c.repetidas_der =
      numeros("SELECT count(*) FROM " + subconsulta_claves("ref_cr") + " WHERE k IS NOT NULL AND n > 1", 1)[0];
  // Joins the parts of a composite key into one text. A null part has to become a visible mark,
  // since || with a null would turn the whole text into null: the parts "a" and null give "a + ∅".
  std::string mostrada;
  for (size_t i = 0; i < alias.size(); ++i)
    mostrada += (i ? " || ' + ' || " : "") + std::string("coalesce(CAST(a.") + alias[i] + " AS VARCHAR), '∅')";
  // DISTINCT works on the raw text, so two spellings of one unmatched cleaned key are two samples.
  // Sorting before LIMIT 5 fixes which samples are taken, which the comparison of the lists needs.
  // Rows with an empty key are no samples, though they have no partner either.
  auto ejemplos = [&](const std::string& lado, const std::string& otro) {
    auto t = leer_textos(s.conexion(), "SELECT DISTINCT " + mostrada + " AS x FROM " + lado +
                                           " a WHERE a.k IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " + otro +
                                           " b WHERE b.k = a.k) ORDER BY x LIMIT 5");
    EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error());
    return t.ok() ? *t : std::vector<std::string>{};
  };
  r.c.ejemplos_izq = ejemplos("ref_cl", "ref_cr");
  r.c.ejemplos_der = ejemplos("ref_cr", "ref_cl");
  // With no unmatched row on the left nothing can be gained, so the step has no suggestions.
  if (r.c.solas_izq == 0) return r;
  // Left rows with a non-empty key and no partner if the cleanups were x; this is the third number
  // of the statement. The right keys are made distinct so that the left join cannot multiply the
  // left sums. An empty left key never equals anything and would look unmatched, hence the test on
  // l.k. The coalesce turns the null sum of no rows into 0.
  auto solas = [&](const Limpieza& x) {
    return numeros(
        "WITH l AS (SELECT " + clave(x, orden_izq) +
            " AS k, sum(n) AS n FROM ref_izq GROUP BY 1), r AS "
            "(SELECT DISTINCT " +
            clave(x, orden_der) +
            " AS k FROM ref_der) SELECT coalesce(sum(l.n), 0)::BIGINT, "
            "coalesce(sum(l.n) FILTER (WHERE l.k IS NULL), 0)::BIGINT, coalesce(sum(l.n) FILTER (WHERE l.k IS "
            "NOT NULL AND r.k IS NULL), 0)::BIGINT FROM l LEFT JOIN r ON l.k = r.k",
        3)[2];
  };
  Limpieza todo = l;
  for (const auto& c : tabla_limpiezas()) {
    if (l.*(c.bandera)) continue;
    todo.*(c.bandera) = true;
    // Each cleanup is tried alone on top of those the step already has. Its gain is the drop in
    // unmatched rows: with 5 unmatched now and 2 after it, the suggestion carries 3. The test n <
    // solas_izq also keeps the unsigned subtraction from wrapping.
    uint64_t n = solas(limpieza_con(l, c.causa));
    if (n < r.c.solas_izq)
      r.sugerencias.push_back({std::string(c.causa), std::string(c.explicacion), r.c.solas_izq - n});
  }
  // If the step already has every cleanup, there is nothing left to try together. Otherwise the
  // whole set is suggested just when it beats the best single one: with single gains of 3 and 2, a
  // joint gain of 5 is added and a joint gain of 3 is not. The gain is held at 0 when more rows
  // would be left unmatched, as the unsigned difference would wrap.
  if (!(todo == l)) {
    uint64_t n = solas(todo);
    uint64_t g = n > r.c.solas_izq ? 0 : r.c.solas_izq - n;
    uint64_t mejor = 0;
    for (const auto& x : r.sugerencias) mejor = std::max(mejor, x.filas);
    if (g > mejor) r.sugerencias.push_back({"todas", "applying all the cleanups together", g});
  }
  // Equal gains keep the order of the cleanup table, which a plain sort would not promise, and the
  // tests compare the lists in order. The entry for all of them, when present, has a strictly
  // larger gain and so comes first.
  std::stable_sort(r.sugerencias.begin(), r.sugerencias.end(),
                   [](const Sugerencia& x, const Sugerencia& y) { return x.filas > y.filas; });
  return r;
}

// Counts and suggestions of the step, with the left key table made at once or left to be made.
Pasos medido(Sesion& s, const Paso& p, bool a_demanda, std::vector<OrdenFecha>* oi = nullptr,
             std::vector<OrdenFecha>* od = nullptr) {
  // A failing call is recorded as a test failure and the parts measured so far are returned, the
  // rest staying at their defaults.
  Pasos r;
  auto m = crear_mapas_clave(s, p, a_demanda);
  EXPECT_TRUE(m.ok()) << m.error();
  if (!m) return r;
  auto c = contar_paso(*m, p.limpieza);
  EXPECT_TRUE(c.ok()) << c.error();
  if (!c) return r;
  r.c = *c;
  // The suggestions measure their gain against the unmatched rows just counted, so the count has
  // to come first.
  auto sug = sugerir_limpiezas(*m, p.limpieza, c->solas_izq);
  EXPECT_TRUE(sug.ok()) << sug.error();
  if (sug) r.sugerencias = *sug;
  // A caller that passes oi has to pass od as well, since just the first is tested. The left key
  // table is made sure of before the day orders are read from the maps.
  if (oi) {
    auto hecha = asegurar_izq(*m);
    EXPECT_TRUE(hecha.ok());
    *oi = m->orden_izq;
    *od = m->orden_der;
  }
  return r;
}

// No cleanup, each one alone, some that meet, and all of them.
const int kCasos[] = {0, 1, 2, 4, 8, 16, 32, 3, 5, 20, 24, 36, 40, 52, 63};

// Measures the step in both ways and compares each with the plain statements, for every set in
// kCasos. The run with oi and od goes first because referencia does not work out the day order of
// a column: it has to be told the one that the key tables settled on.
void comparar(Sesion& s, const std::string& que) {
  for (int bits : kCasos) {
    Limpieza l = limpieza_de(bits);
    Paso p{"t1", "t2", TipoUnion::left, {{"x", "x"}}, l};
    std::vector<OrdenFecha> oi, od;
    Pasos hecha = medido(s, p, false, &oi, &od);
    Pasos filas = medido(s, p, true);
    Pasos plana = referencia(s, p, l, oi, od);
    EXPECT_TRUE(hecha.c == plana.c) << que << " " << nombre(l) << "\n" << texto(hecha.c) << "\n" << texto(plana.c);
    EXPECT_TRUE(filas.c == plana.c) << que << " " << nombre(l) << "\n" << texto(filas.c) << "\n" << texto(plana.c);
    EXPECT_EQ(hecha.sugerencias, plana.sugerencias) << que << " " << nombre(l);
    EXPECT_EQ(filas.sugerencias, plana.sugerencias) << que << " " << nombre(l);
    // The maps of both measurements went away when medido returned, and their temporary tables
    // must have gone with them.
    EXPECT_EQ(tablas_temporales(s), 0);
  }
}

TEST(ConteoPorFilas, ValoresDelBordeComoLasSentenciasPlanas) {
  Sesion s = nueva_sesion();
  const auto& v = valores_dificiles();
  // The left side holds every edge value and the right side every second one, so the values at odd
  // positions have an equal partner only if the lists below supply it.
  std::vector<Celda> izq(v.begin(), v.end()), der;
  for (size_t i = 0; i < v.size(); i += 2) der.push_back(v[i]);
  for (const char* x : {"2", "ABC", "1234", "1200000000", "2024-01-02", "2024-01-05", "7", "12", "a", "K7", "123",
                        "2026-01-02", "1927-01-02", "0005-01-05", "ss", "SS", "\xC3\x9F"})
    der.push_back(std::string(x));
  // Keys repeated on both sides, and left rows of the same key written differently.
  for (const char* x : {"K7", "K7", " K7", "k7", "007", "7", "1/2/2024", "N/A"}) izq.push_back(std::string(x));
  // These repeat right keys both as written, with "7" twice, and after ignoring case, with "K7"
  // and "k7", so the count of repeated keys changes with the cleanups.
  for (const char* x : {"K7", "k7", "7", "7"}) der.push_back(std::string(x));
  abrir_columna(s, "t1", "a.csv", "x", izq);
  abrir_columna(s, "t2", "b.csv", "x", der);
  comparar(s, "edge values");
}

// Random keys built from pieces that sit on the edges; the seed is fixed and printed.
TEST(ConteoPorFilas, ValoresAlAzarComoLasSentenciasPlanas) {
  // The standard fixes the numbers that mt19937 draws from a seed, and the code below reduces them
  // with % instead of a distribution, whose results may differ between libraries. The same seed
  // thus gives the same keys everywhere.
  const unsigned semilla = 20261218;
  std::mt19937 azar(semilla);
  const std::vector<std::string> piezas = {"0",
                                           "00",
                                           "1",
                                           "7",
                                           "12",
                                           "a",
                                           "A",
                                           "k",
                                           "K",
                                           " ",
                                           "\t",
                                           "\xC2\xA0",
                                           "\xE3\x80\x80",
                                           "-",
                                           "/",
                                           ".",
                                           ".0",
                                           ",",
                                           "e",
                                           "E",
                                           "+",
                                           "n/a",
                                           "NULL",
                                           "\xC3\x9F",
                                           "\xC4\xB0",
                                           "\xCF\x82",
                                           "\xD9\xA1",
                                           "\xEF\xBC\x91",
                                           "Jan",
                                           "2024",
                                           "26",
                                           "99"};
  // About one value in 25 is null. The others join 0 to 4 pieces, so about one in five of them is
  // an empty string, which is a different raw value from null.
  auto valor = [&]() -> Celda {
    if (azar() % 25 == 0) return std::nullopt;
    std::string r;
    for (auto n = azar() % 5; n > 0; --n) r += piezas[azar() % piezas.size()];
    return r;
  };
  Sesion s = nueva_sesion();
  std::vector<Celda> izq, der;
  for (int i = 0; i < 300; ++i) izq.push_back(valor());
  for (int i = 0; i < 200; ++i) der.push_back(valor());
  // Random keys would seldom meet by chance, so 60 right rows are copied from the left. The same
  // left row may be picked more than once, which also makes repeated keys.
  for (int i = 0; i < 60; ++i) der.push_back(izq[azar() % izq.size()]);
  abrir_columna(s, "t1", "a.csv", "x", izq);
  abrir_columna(s, "t2", "b.csv", "x", der);
  comparar(s, "seed " + std::to_string(semilla));
}

// The smallest unmatched keys repeat more often than one pass gathers: the samples still are the
// five smallest distinct ones.
TEST(ConteoPorFilas, EjemplosConClavesMuyRepetidas) {
  Sesion s = nueva_sesion();
  std::vector<Celda> izq;
  // The space sorts before the letters, so in order the first 70 rows are " b" and the next 70 are
  // "a". Gathering five distinct samples means reading past these 140 rows to the z keys.
  for (int i = 0; i < 70; ++i) izq.push_back(std::string("a"));
  for (int i = 0; i < 70; ++i) izq.push_back(std::string(" b"));
  for (int i = 0; i < 300; ++i) izq.push_back("z" + std::to_string(1000 + i));
  abrir_columna(s, "t1", "a.csv", "x", izq);
  abrir_columna(s, "t2", "b.csv", "x", {"z1000"});
  Limpieza espacios;
  espacios.espacios = true;
  // Trimming changes the cleaned key of " b" but not its sample, which shows the raw value, so
  // both cleanup sets expect the same list. The key z1000 has a partner on the right, and the z
  // samples therefore start at z1001.
  for (const Limpieza& l : {Limpieza{}, espacios}) {
    Paso p{"t1", "t2", TipoUnion::left, {{"x", "x"}}, l};
    auto m = crear_mapas_clave(s, p, true);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_TRUE(m->izq_pendiente);  // most keys are distinct: the rows are read
    Pasos filas = medido(s, p, true);
    EXPECT_TRUE(filas.c == referencia(s, p, l, {}, {}).c) << texto(filas.c);
    EXPECT_EQ(filas.c.ejemplos_izq, (std::vector<std::string>{" b", "a", "z1001", "z1002", "z1003"}));
  }
}

// Keys that mostly repeat are grouped first; the counts are the same.
TEST(ConteoPorFilas, ClavesRepetidasSeAgrupanAntes) {
  Sesion s = nueva_sesion();
  std::vector<Celda> izq;
  // Just seven distinct keys in 400 rows: k0 has 58 rows and k1 to k6 have 57 each. With no
  // cleanup k1 and k2 find a partner, which leaves 400 - 114 = 286 left rows unmatched, and on the
  // right K2 is the unmatched one.
  for (int i = 0; i < 400; ++i) izq.push_back("k" + std::to_string(i % 7));
  abrir_columna(s, "t1", "a.csv", "x", izq);
  abrir_columna(s, "t2", "b.csv", "x", {"k1", "K2", "k2"});
  Paso p{"t1", "t2", TipoUnion::left, {{"x", "x"}}, {}};
  auto m = crear_mapas_clave(s, p, true);
  ASSERT_TRUE(m.ok()) << m.error();
  // The left key table was made at once although it was allowed to wait, because so few of the
  // keys are distinct.
  EXPECT_FALSE(m->izq_pendiente);
  Pasos agrupadas = medido(s, p, true);
  EXPECT_TRUE(agrupadas.c == referencia(s, p, {}, {}, {}).c) << texto(agrupadas.c);
}

// The counter draws the same names whether the left key table is made at once or not.
TEST(ConteoPorFilas, MismosNombresDelContador) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "x", {"1", "2"});
  abrir_columna(s, "t2", "b.csv", "x", {"1"});
  // Reads the counter from the digits after the last underscore of a temporary name.
  auto numero = [](const std::string& n) { return std::stoull(n.substr(n.rfind('_') + 1)); };
  for (bool a_demanda : {false, true}) {
    auto m = crear_mapas_clave(s, Paso{"t1", "t2", TipoUnion::left, {{"x", "x"}}, {}}, a_demanda);
    ASSERT_TRUE(m.ok()) << m.error();
    ASSERT_TRUE(contar_paso(*m, {}).ok());
    // The next name has to be six above the left key table in both modes, so a path that skips a
    // table must still use up its number. Drawing one name more or less while making the maps or
    // counting the step changes this 6.
    EXPECT_EQ(numero(nombre_temporal("x")), numero(m->izq) + 6);
  }
}

// The fast form of the cleaned value is the plain one for every value, cleanup set and day order.
TEST(ConteoPorFilas, LimpiezaRapidaIgualALaPlana) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "v", "v.csv", "x", valores_dificiles());
  for (int bits = 0; bits < 64; ++bits) {
    Limpieza l = limpieza_de(bits);
    for (bool dia : {false, true}) {
      // IS DISTINCT FROM takes two nulls as equal and a null against a value as different. With <>
      // a value that just one form turns into null would give null, and the WHERE would drop it
      // unseen.
      auto n = consultar_enteros(s.conexion(),
                                 "SELECT count(*) FROM v WHERE " + expresion_limpieza_rapida(l, "x", dia) +
                                     " IS DISTINCT FROM " + expresion_limpieza(l, "x", dia),
                                 1);
      ASSERT_TRUE(n.ok()) << n.error();
      EXPECT_EQ((*n)[0], 0) << nombre(l) << (dia ? " day first" : "");
    }
  }
  // Only a hyphen, an n and an N become a hyphen or an N in upper case, and upper case keeps
  // the number of characters: the null words are found wherever the plain test finds them.
  auto otros = consultar_enteros(
      s.conexion(),
      "SELECT count(*) FILTER (WHERE (contains(upper(chr(i)), 'N') OR contains(upper(chr(i)), '-')) AND chr(i) NOT IN "
      "('n', 'N', '-')), count(*) FILTER (WHERE length(upper(chr(i))) <> 1) FROM (SELECT range::INTEGER AS i FROM "
      "range(1, 1114112) WHERE range < 55296 OR range > 57343)",
      2);
  // The range covers the Unicode code points from 1 to 1114111, without the surrogates 55296 to
  // 57343, which are no characters by themselves. Both counts look for exceptions, so each must be
  // 0.
  ASSERT_TRUE(otros.ok()) << otros.error();
  EXPECT_EQ((*otros)[0], 0);
  EXPECT_EQ((*otros)[1], 0);
}

// The join on the rows of the left table gives the rows of the plain join on cleaned keys, and
// the same step summary as with the key tables, for every join kind and several cleanup sets.
TEST(ConteoPorFilas, UnionIgualALaPlana) {
  Sesion s = nueva_sesion();
  const auto& v = valores_dificiles();
  prueba::Filas izq, der;
  // The second column tags each row with its position, so a row paired with the wrong partner
  // shows up even if the key values look right.
  for (size_t i = 0; i < v.size(); ++i) izq.push_back({v[i], std::string("i") + std::to_string(i)});
  for (size_t i = 0; i < v.size(); i += 3) der.push_back({v[i], std::string("d") + std::to_string(i)});
  for (const char* x : {"K7", "k7", "7", "7", "abc", "2024-01-02"}) der.push_back({std::string(x), std::string(x)});
  izq.push_back({std::string("K7"), std::string("otra")});
  prueba::abrir_tabla(s, "t1", "a.csv", {"x", "y"}, izq);
  prueba::abrir_tabla(s, "t2", "b.csv", {"x", "z"}, der);
  // In bits, 3 is the first two cleanups, 13 = 1 + 4 + 8 is the first, third and fourth, 16 is the
  // fifth alone, and 47 = 63 - 16 is the first six without the fifth.
  for (int bits : {0, 1, 3, 13, 16, 47}) {
    Limpieza l = limpieza_de(bits);
    for (TipoUnion t : {TipoUnion::inner, TipoUnion::left, TipoUnion::right, TipoUnion::full}) {
      Plan plan{"t1", {Paso{"t1", "t2", t, {{"x", "x"}}, l}}, std::nullopt, false};
      auto r = unir_plan(s, plan, false);
      ASSERT_TRUE(r.ok()) << r.error();
      std::vector<OrdenFecha> oi, od;
      // Called just for the day orders, which the plain join below needs; the measurements are
      // dropped. If it failed, at(0) throws instead of reading from an empty list.
      medido(s, plan.pasos[0], false, &oi, &od);
      const bool dia_i[] = {oi.at(0) == "DMY"}, dia_d[] = {od.at(0) == "DMY"};
      std::string ki = expresion_clave_compuesta(l, std::vector<std::string>{"t1.x"}, dia_i);
      std::string kd = expresion_clave_compuesta(l, std::vector<std::string>{"t2.x"}, dia_d);
      // The plain join cleans the values of both tables inside its ON condition and uses no key
      // table. Rows whose cleaned key is null match nothing, and the outer kinds keep them with
      // nulls on the other side.
      ejecutar(s, "CREATE OR REPLACE TABLE esperado AS SELECT t1.x AS a, t1.y AS b, t2.x AS c, t2.z AS d FROM t1 " +
                      std::string(palabras_sql(t)) + " t2 ON " + ki + " = " + kd);
      auto diferentes = filas_distintas(s, "resultado", "esperado");
      ASSERT_TRUE(diferentes.ok()) << diferentes.error();
      EXPECT_EQ(*diferentes, 0) << nombre(l) << palabras_sql(t);
      Pasos plana = referencia(s, plan.pasos[0], l, oi, od);
      const ResumenPaso& p = r->pasos[0];
      // The summary is copied into a ConteoPaso to reuse its comparison and its text. The product
      // is taken from plana, so it always agrees here and this test does not check it.
      ConteoPaso c;
      c.filas_izq = p.filas_izq;
      c.filas_der = p.filas_der;
      c.vacias_izq = p.vacias_izq;
      c.vacias_der = p.vacias_der;
      c.solas_izq = p.solas_izq;
      c.solas_der = p.solas_der;
      c.producto = plana.c.producto;
      c.repetidas_der = p.repetidas_der;
      c.ejemplos_izq = p.ejemplos_izq;
      c.ejemplos_der = p.ejemplos_der;
      EXPECT_TRUE(c == plana.c) << nombre(l) << "\n" << texto(c) << "\n" << texto(plana.c);
      EXPECT_EQ(p.sugerencias, plana.sugerencias) << nombre(l);
      EXPECT_EQ(tablas_temporales(s), 0);
    }
  }
}

}  // namespace
}  // namespace hk

namespace hk {
namespace {

// Empty tables and keys that are all empty join to the plain result, on either side.
TEST(ConteoPorFilas, TablasVaciasYClavesVacias) {
  // One-column tables for each case. The last two mix null with other texts that the case name
  // counts as empty, and a side may have no rows at all.
  struct Caso {
    const char* nombre;
    std::vector<Celda> izq, der;
  } casos[] = {
      {"both empty", {}, {}},
      {"left empty", {}, {"1", "2"}},
      {"right empty", {"1", "2", "3"}, {}},
      {"left keys all empty", {std::nullopt, "", " N/A "}, {"1", std::nullopt}},
      {"right keys all empty", {"1", "2", "3"}, {std::nullopt, "-"}},
  };
  for (const auto& c : casos) {
    for (TipoUnion t : {TipoUnion::inner, TipoUnion::left, TipoUnion::right, TipoUnion::full}) {
      // Each case and join kind gets its own session, 5 x 4 = 20 in all, because the tables are
      // opened again under the same ids.
      Sesion s = nueva_sesion();
      abrir_columna(s, "t1", "a.csv", "x", c.izq);
      abrir_columna(s, "t2", "b.csv", "x", c.der);
      Limpieza l;
      l.espacios = true;
      auto r = unir_plan(s, Plan{"t1", {Paso{"t1", "t2", t, {{"x", "x"}}, l}}, std::nullopt, false}, false);
      ASSERT_TRUE(r.ok()) << c.nombre << ": " << r.error();
      // None of these values is a date, so the day order is fixed at false here, which is also
      // what referencia takes from the empty lists it is given below.
      const bool dia[] = {false};
      std::string ki = expresion_clave_compuesta(l, std::vector<std::string>{"t1.x"}, dia);
      std::string kd = expresion_clave_compuesta(l, std::vector<std::string>{"t2.x"}, dia);
      ejecutar(s, "CREATE OR REPLACE TABLE esperado AS SELECT t1.x AS a, t2.x AS b FROM t1 " +
                      std::string(palabras_sql(t)) + " t2 ON " + ki + " = " + kd);
      auto diferentes = filas_distintas(s, "resultado", "esperado");
      ASSERT_TRUE(diferentes.ok()) << diferentes.error();
      EXPECT_EQ(*diferentes, 0) << c.nombre << " " << palabras_sql(t);
      Pasos plana = referencia(s, Paso{"t1", "t2", t, {{"x", "x"}}, l}, l, {}, {});
      const ResumenPaso& p = r->pasos[0];
      EXPECT_EQ(
          std::tuple(p.filas_izq, p.vacias_izq, p.solas_izq, p.filas_der, p.vacias_der, p.solas_der, p.repetidas_der,
                     p.ejemplos_izq, p.ejemplos_der),
          std::tuple(plana.c.filas_izq, plana.c.vacias_izq, plana.c.solas_izq, plana.c.filas_der, plana.c.vacias_der,
                     plana.c.solas_der, plana.c.repetidas_der, plana.c.ejemplos_izq, plana.c.ejemplos_der))
          << c.nombre;
      EXPECT_EQ(p.sugerencias, plana.sugerencias) << c.nombre;
      EXPECT_EQ(tablas_temporales(s), 0) << c.nombre;
    }
  }
}

}  // namespace
}  // namespace hk

namespace hk {
namespace {

// The right side's measure comes from the bits its key table carries, whatever cleanups the
// measure takes for granted: the cleanups of the step count as effective, the others as the
// keys say.
TEST(ConteoPorFilas, LimpiezasQueCambianDelLadoDerecho) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "x", {"K1", "K2"});
  abrir_columna(s, "t2", "b.csv", "x", {"k1", "K2.0"});
  Limpieza espacios;
  espacios.espacios = true;
  for (bool a_demanda : {false, true}) {
    // The step itself asks for trimming alone; upper case and decimals are off in it, and no value
    // has spaces.
    auto m = crear_mapas_clave(s, Paso{"t1", "t2", TipoUnion::left, {{"x", "x"}}, espacios}, a_demanda);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_TRUE(m->der_con_cambios);
    ASSERT_TRUE(medir_efectivas(*m, {}).ok());
    Limpieza esperadas;
    // "k1" would change by ignoring case and "K2.0" by removing decimals, so the keys themselves
    // show those two. Trimming changes neither value and is expected only because the step has it
    // on, even though medir_efectivas is called with an empty set.
    esperadas.espacios = esperadas.mayusculas = esperadas.decimales = true;
    EXPECT_EQ(*m->efectivas, esperadas);
  }
}

}  // namespace
}  // namespace hk
