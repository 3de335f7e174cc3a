// The batched profile against each column's own two queries, which stay the reference: value by
// value on values set on every edge of every shape and on random values, and as whole profiles.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "analizar/formas_nativas.h"
#include "analizar/perfil.h"
#include "base/consultas.h"
#include "base/sql_texto.h"
#include "unir/apoyo_union.h"

namespace hk {
namespace {

using prueba::Celda;
using prueba::Filas;
using prueba::nueva_sesion;

// Values on the edges of the shapes: signs, points, commas, exponents, dates of every shape,
// digits that are not ASCII, letters whose case mapping is special, and blanks of every kind.
std::vector<std::string> valores_de_borde() {
  std::vector<std::string> base = {"0",
                                   "00",
                                   "007",
                                   "0123",
                                   "+1",
                                   "-1",
                                   "+-1",
                                   "+",
                                   "-",
                                   "1.",
                                   ".5",
                                   "+.5",
                                   "-.5",
                                   ".",
                                   "-0.0",
                                   "1.0",
                                   "1.00",
                                   "10.50",
                                   "0.0",
                                   "00.0",
                                   "1.0.0",
                                   "1,000",
                                   "1,00",
                                   "1,0000",
                                   "12,345,678.9",
                                   "1234,567",
                                   ",123",
                                   "+1,000.",
                                   "1,000.5",
                                   "-999,999",
                                   "1,000,00",
                                   "1,000.",
                                   "1e5",
                                   "1E-5",
                                   "1.5e+10",
                                   "1.e5",
                                   ".5e5",
                                   "1e",
                                   "e5",
                                   "1e+",
                                   "-1.5E05",
                                   "1,000e5",
                                   "2024-01-13",
                                   "2024-01-13T10:00",
                                   "2024-01-13 10:00",
                                   "2024-01-13X",
                                   "2024-1-13",
                                   "20240-01-13",
                                   "2024-01-13T",
                                   "2024-01-13 a\nb",
                                   "2024-01-13\n",
                                   "2024-01-13 \r",
                                   "2024-01-13\t1",
                                   "2024-01-133",
                                   "2024/01/13",
                                   "1/2/24",
                                   "01/02/2024",
                                   "1/2/2",
                                   "1/2/20245",
                                   "1/2/202",
                                   "123/1/2024",
                                   "13/01/2024",
                                   "01/13/2024",
                                   "99/99/99",
                                   "12/12/12",
                                   "13/13/2013",
                                   "00/00/00",
                                   "1-2-2024",
                                   "1-2-24",
                                   "13-01-2024",
                                   "01-13-24",
                                   "01-Jan-2024",
                                   "1-jan-24",
                                   "1-JAN-202",
                                   "1-Jan-20245",
                                   "1-Jann-2024",
                                   "1-J4n-2024",
                                   "1-Ján-2024",
                                   "123-Jan-2024",
                                   "1-Jan/2024",
                                   "1/2-2024",
                                   "1-2/2024",
                                   "1/13-99",
                                   "yes",
                                   "YES",
                                   "Yes",
                                   "no",
                                   "No",
                                   "N",
                                   "n",
                                   "y",
                                   "Y",
                                   "si",
                                   "SI",
                                   "Si",
                                   "sí",
                                   "SÍ",
                                   "Sí",
                                   "sİ",
                                   "true",
                                   "TRUE",
                                   "False",
                                   "FALSE",
                                   "yess",
                                   "ye",
                                   "s",
                                   "ß",
                                   "ẞ",
                                   "İ",
                                   "ı",
                                   "ς",
                                   "Σ",
                                   "σ",
                                   "ǅ",
                                   "ǆ",
                                   "Ǆ",
                                   "ﬁ",
                                   "Ω",
                                   "Ω",
                                   "K",
                                   "abc",
                                   "ABC",
                                   "aBc",
                                   "123abc",
                                   "name 1",
                                   "Ünïcödé",
                                   "٠١٢",
                                   "١٢/٠١/٢٠٢٤",
                                   "١٣",
                                   "１２３",
                                   "１/２/２０２４",
                                   "2024-01-1３",
                                   "12\u00A0",
                                   "\u00A012",
                                   "\t12",
                                   "12\t",
                                   "1 2",
                                   "\n",
                                   "\u3000",
                                   "\u30001\u3000",
                                   "\u2007",
                                   "\u200B1",
                                   "\r\n",
                                   "1\u2028",
                                   "\u20281",
                                   "\u00851",
                                   "\u16801",
                                   "\u202F1\u205F",
                                   "\u20001",
                                   "\u200A",
                                   "x",
                                   "X",
                                   "[]",
                                   "'",
                                   "''",
                                   "%",
                                   "_",
                                   "\\",
                                   "e",
                                   "E",
                                   "T",
                                   "-Jan-",
                                   "@",
                                   "`",
                                   "{",
                                   "~"};
  // The bare values stay in, ahead of their variants with blanks.
  std::vector<std::string> r = base;
  const std::vector<std::string> blancos = {" ", "  ", "\t", "\u00A0", "\u3000", "\n", "\u2028", "\u0085", "\u2009"};
  for (const auto& v : base) {
    for (size_t i = 0; i < blancos.size(); ++i) {
      // Nine blanks in three placements add 27 variants to each value. The blank on the far side
      // is taken three places further on, wrapping round, so the two ends differ: for i = 7 the
      // value gets U+0085 in front and index (7 + 3) % 9 = 1, two spaces, behind.
      const auto& b = blancos[i];
      r.push_back(b + v);
      r.push_back(v + b);
      r.push_back(b + v + blancos[(i + 3) % blancos.size()]);
    }
  }
  // Added once by itself, since the base list has no empty string and a variant of it would be
  // just a blank.
  r.push_back("");
  return r;
}

// Random values from pieces that make the shapes likely: digits, signs, separators, letters,
// non-ASCII letters and digits, blanks.
std::vector<std::string> valores_al_azar(uint32_t semilla, size_t cuantos) {
  // One generator feeds all the draws below, so adding or removing a draw shifts the values that
  // come after it, even with the same seed.
  std::mt19937 g(semilla);
  const std::vector<std::string> piezas = {"0",      "1",      "2",   "3",   "7",  "9",  "12", "13", "31", "2024",
                                           "+",      "-",      ".",   ",",   "/",  "e",  "E",  "T",  " ",  "a",
                                           "Z",      "jan",    "Jan", "yes", "No", "sí", "SÍ", "İ",  "ß",  "ǅ",
                                           "\u00A0", "\u3000", "\t",  "\n",  "٣",  "５", "000"};
  // Both bounds are inclusive, hence the - 1. A length of 0 is allowed and gives an empty string.
  std::uniform_int_distribution<size_t> pieza(0, piezas.size() - 1), largo(0, 7);
  std::vector<std::string> r;
  for (size_t i = 0; i < cuantos; ++i) {
    std::string v;
    size_t n = largo(g);
    for (size_t k = 0; k < n; ++k) v += piezas[pieza(g)];
    r.push_back(v);
  }
  // Shapes built on purpose, with digit runs of every nearby length.
  std::uniform_int_distribution<int> dig(0, 5), sep(0, 3), forma(0, 3);
  // With n = 0 the run is empty, which is how the shapes below come to lack a part.
  auto digitos = [&](int n) {
    std::string d;
    for (int k = 0; k < n; ++k) d += static_cast<char>('0' + (g() % 10));
    return d;
  };
  const char seps[] = {'/', '-', '.', ','};
  for (size_t i = 0; i < cuantos; ++i) {
    // This loop adds as many values again as the first one, so the answer holds twice `cuantos`.
    switch (forma(g)) {
      // Runs of 0 to 5 digits and two separators drawn apart give good dates such as 12/01/2024 as
      // well as near misses such as 12/1-20245.
      case 0: r.push_back(digitos(dig(g)) + seps[sep(g)] + digitos(dig(g)) + seps[sep(g)] + digitos(dig(g))); break;
      case 1:
        r.push_back(digitos(dig(g)) + "," + digitos(dig(g)) + "," + digitos(dig(g)) + "." + digitos(dig(g)));
        break;
      // Mantissa and exponent may each come out empty, so forms like "-.5e+" appear beside full
      // ones like "1.50E12".
      case 2:
        r.push_back(std::string(g() % 2 ? "-" : "") + digitos(dig(g)) + "." + digitos(dig(g)) + (g() % 2 ? "e" : "E") +
                    (g() % 2 ? "+" : "") + digitos(dig(g)));
        break;
      // Year and day keep their right lengths, and just the month and the tail vary:
      // "2024-01-13T10" fits the ISO shape, "2024-013-13" does not.
      default:
        r.push_back(digitos(4) + "-" + digitos(dig(g)) + "-" + digitos(2) + (g() % 2 ? "T" : "") + digitos(dig(g)));
    }
  }
  return r;
}

// Each value alone: the eighteen items of each column's own query against the batch's, grouped
// by the value's row number, so that every value is checked on its own.
void comparar_valor_a_valor(const std::vector<std::string>& valores, const std::string& contexto) {
  // The table has one row per value, with its index as the id. Grouping by that id makes each
  // group a single value, so a difference in one count points at the value that caused it instead
  // of being lost in a column's total.
  Sesion s = nueva_sesion();
  Filas f;
  for (size_t i = 0; i < valores.size(); ++i) f.push_back({std::to_string(i), valores[i]});
  // One more row holds a null; its id is the number of values, an index past the end of `valores`.
  f.push_back({std::to_string(valores.size()), std::nullopt});
  prueba::abrir_tabla(s, "t1", "a.csv", {"id", "c"}, f);
  const size_t filas = f.size();
  const std::string id = comillas("id");
  auto ref = engine_prepare(s.conexion(), "SELECT " + id + ", " + sql_items_perfil("c") + " FROM " + comillas("t1") +
                                              " GROUP BY " + id + " ORDER BY " + id);
  ASSERT_TRUE(ref.ok()) << ref.error();
  // The last argument makes the batch group by the id, as the reference query does.
  auto nuevo = engine_prepare(s.conexion(), sql_perfil_lote("t1", {"c"}, filas, "id"));
  ASSERT_TRUE(nuevo.ok()) << nuevo.error();
  // Both answers in full, one query after the other, then compared row by row.
  struct Fila {
    std::string id;
    std::vector<int64_t> n;
    std::optional<std::string> ejemplos;
  };
  // Brings the two answers, laid out differently, into the same `Fila`: the id and eighteen counts
  // in the reference's order. Failures here use EXPECT because the lambda returns a value, which
  // gtest's ASSERT macros do not allow; the list then comes back short and the size checks below
  // stop the comparison.
  auto leer = [](Sentencia& st, bool lote) {
    std::vector<Fila> r;
    auto c = engine_query(st);
    EXPECT_TRUE(c.ok()) << c.error();
    if (!c.ok()) return r;
    for (;;) {
      auto hay = engine_rows_next(*c);
      EXPECT_TRUE(hay.ok());
      if (!hay.ok() || !*hay) break;
      Fila x;
      x.id = engine_row_get_opt_text(*c, 0)->value_or("");
      if (lote) {
        // The distinct count, then the other seventeen counts and the examples in one text.
        ConteosColumna k;
        // In the batch's answer column 1 is the distinct count and column 2 the text with the
        // remaining counts and the examples.
        auto t = engine_row_get_opt_text(*c, 2);
        EXPECT_TRUE(t.ok() && t->has_value() && leer_conteos(**t, k)) << x.id;
        // The reference has the distinct count as its second item, so it goes in between `k.n[0]`
        // and `k.n[1]`. After that, equal positions in the two lists mean the same count.
        x.n.push_back(static_cast<int64_t>(k.n[0]));
        x.n.push_back(engine_row_get_opt_i64(*c, 1)->value_or(0));
        for (size_t j = 1; j < k.n.size(); ++j) x.n.push_back(static_cast<int64_t>(k.n[j]));
        // Coded again to be kept as one text; it is decoded below, where the examples are
        // compared.
        x.ejemplos = codificar_ejemplos(k.ejemplos);
      } else {
        // Column 0 is the id, so the items run from 1 to 18. A null item is taken as 0.
        for (uint64_t k = 1; k <= 18; ++k) x.n.push_back(engine_row_get_opt_i64(*c, k)->value_or(0));
      }
      r.push_back(std::move(x));
    }
    return r;
  };
  std::vector<Fila> a = leer(*ref, false), b = leer(*nuevo, true);
  // Both sizes must hold before the loop, which indexes the two lists together.
  ASSERT_EQ(a.size(), filas) << contexto;
  ASSERT_EQ(b.size(), filas) << contexto;
  size_t vistas = 0;
  std::vector<std::pair<size_t, std::vector<std::string>>> ejemplos;
  for (size_t i = 0; i < filas; ++i) {
    // The rows are paired by position, so both queries have to give the ids in the same order.
    ASSERT_EQ(a[i].id, b[i].id);
    // The position i need not be the value's index, because as text "10" sorts before "2". The
    // index is therefore read back from the id.
    size_t fila = std::stoul(a[i].id);
    // Just for the messages: the extra row has no entry in `valores` and is shown as NULL.
    std::string valor = fila < valores.size() ? valores[fila] : "NULL";
    for (size_t k = 0; k < 18; ++k)
      EXPECT_EQ(a[i].n[k], b[i].n[k]) << contexto << ": item " << k + 1 << " of the value [" << valor << "]";
    ASSERT_TRUE(b[i].ejemplos.has_value());
    // Kept with the value's index, since the trimmed texts they are compared with are fetched
    // afterwards in numeric order.
    ejemplos.emplace_back(fila, leer_ejemplos(*b[i].ejemplos));
    ++vistas;
  }
  EXPECT_EQ(vistas, filas) << contexto;
  // Each value's examples: the value itself, trimmed by the database, or none when it is empty.
  auto limpios = leer_textos(s.conexion(), "SELECT coalesce(NULLIF(trim(c), ''), '<none>') FROM " + comillas("t1") +
                                               " ORDER BY CAST(id AS INTEGER)");
  ASSERT_TRUE(limpios.ok()) << limpios.error();
  // That query sorts the id as a number, so position `fila` in `limpios` is the value with that
  // index, and the null row comes last.
  ASSERT_EQ(limpios->size(), filas);
  for (const auto& [fila, ej] : ejemplos) {
    std::vector<std::string> esperado;
    if (fila < valores.size() && (*limpios)[fila] != "<none>") esperado.push_back((*limpios)[fila]);
    EXPECT_EQ(ej, esperado) << contexto << ": examples of row " << fila;
  }
}

TEST(PerfilLotes, ValoresDeBordeUnoAUno) { comparar_valor_a_valor(valores_de_borde(), "edge values"); }

// The seed goes into the context so that a failure names the run that gave it. With 1500 asked
// for, the table gets 3000 values and the null row.
TEST(PerfilLotes, ValoresAlAzarUnoAUno) {
  const uint32_t semilla = 20261218;
  comparar_valor_a_valor(valores_al_azar(semilla, 1500), "random values, seed " + std::to_string(semilla));
}

// The examples of a batch: up to three distinct values of the column, all of them when it has
// three or fewer (the example query's own answer then holds the same values, in an order of its
// own).
void comprobar_ejemplos(const Sesion& s, const std::string& tabla, const std::string& columna, const PerfilColumna& p) {
  // Two distinct values must give two examples, and five must give three.
  EXPECT_EQ(p.ejemplos.size(), std::min<uint64_t>(3, p.distintos)) << columna;
  // A set drops repeats, so an equal size proves that the examples differ from one another.
  std::set<std::string> distintos(p.ejemplos.begin(), p.ejemplos.end());
  EXPECT_EQ(distintos.size(), p.ejemplos.size()) << columna;
  // Trimmed text with blanks turned into null: examples are compared in this form, so " a " and
  // "a" are one value.
  std::string v = "NULLIF(trim(CAST(" + comillas(columna) + " AS VARCHAR)), '')";
  auto todos =
      leer_textos(s.conexion(), "SELECT DISTINCT " + v + " FROM " + comillas(tabla) + " WHERE " + v + " IS NOT NULL");
  ASSERT_TRUE(todos.ok()) << todos.error();
  std::set<std::string> valores(todos->begin(), todos->end());
  // Which three are chosen from a larger column is left open; they only have to be values of it.
  for (const auto& e : p.ejemplos) EXPECT_TRUE(valores.count(e)) << columna << ": " << e;
  // Beyond three distinct values the two queries may choose differently, so their sets are
  // compared only when both must hold all of them. Sets also leave the order out.
  if (p.distintos <= 3) {
    auto ref = leer_textos(s.conexion(), sql_ejemplos(tabla, columna));
    ASSERT_TRUE(ref.ok()) << ref.error();
    EXPECT_EQ(std::set<std::string>(ref->begin(), ref->end()), distintos) << columna;
  }
}

void comparar_perfiles(const Sesion& s, const std::string& tabla, const std::vector<std::string>& columnas,
                       uint64_t total, const std::string& contexto) {
  // The batch statement itself answers (a failing one would hide behind the column-by-column
  // road).
  auto st = engine_prepare(s.conexion(), sql_perfil_lote(tabla, columnas, total));
  ASSERT_TRUE(st.ok()) << st.error();
  ASSERT_TRUE(engine_query(*st).ok());
  auto lote = perfilar_columnas(s, tabla, columnas, total);
  ASSERT_TRUE(lote.ok()) << lote.error();
  // Checked before the loop, which takes the profile at position i as that of `columnas[i]`.
  ASSERT_EQ(lote->size(), columnas.size());
  for (size_t i = 0; i < columnas.size(); ++i) {
    // The reference for this column comes from its own queries, with the same total handed in.
    auto ref = perfilar_columna_sola(s, tabla, columnas[i], total);
    ASSERT_TRUE(ref.ok()) << ref.error();
    // Copies, because the examples are cleared from both sides below. They may rightly differ, and
    // `comprobar_ejemplos` has judged them already; what is left must be equal field by field.
    PerfilColumna a = *ref, b = (*lote)[i];
    comprobar_ejemplos(s, tabla, columnas[i], b);
    a.ejemplos.clear();
    b.ejemplos.clear();
    EXPECT_EQ(a, b) << contexto << ", column " << columnas[i] << ": " << a.tipo << " / " << b.tipo << ", "
                    << a.descripcion << " / " << b.descripcion;
  }
}

TEST(PerfilLotes, PerfilesEnterosIgualesAlAzar) {
  const uint32_t semilla = 4242;
  std::mt19937 g(semilla);
  std::vector<std::string> borde = valores_de_borde();
  std::vector<std::string> azar = valores_al_azar(semilla, 300);
  // One source per kind of column, and the last two bring in the whole edge list and the random
  // values. Columns take them in turn: column 6 gets the edge values, column 7 the random ones,
  // and column 8 starts over with the whole numbers.
  const std::vector<std::vector<std::string>> fuentes = {{"1", "2", "3", "0042"},
                                                         {"13/01/2024", "01/02/2024", "2024-01-01", "1-Jan-2024"},
                                                         {"1.0", "2.00", "3"},
                                                         {"1,000", "2,500", "1e5", "x"},
                                                         {"yes", "No", "sí", "SÍ", "Y"},
                                                         {" a ", "b", "\u00A0c", "İ", "ǅ"},
                                                         borde,
                                                         azar};
  std::vector<std::string> columnas;
  for (size_t i = 0; i < 12; ++i) columnas.push_back("col " + std::to_string(i));
  columnas.push_back("id");
  // This name holds quotes and the numbered ones a space, so a statement that puts a column name
  // in unquoted fails.
  columnas.push_back("\"raro\"");
  for (const size_t filas : {size_t{700}, size_t{3000}}) {
    Filas f(filas);
    for (size_t k = 0; k < columnas.size(); ++k) {
      const auto& fuente = fuentes[k % fuentes.size()];
      // The range goes two past the last value: one extra number stands for null and the other for
      // a cell of spaces. With a source of four values, 0 to 3 pick a value, 4 gives null and 5
      // the spaces.
      std::uniform_int_distribution<size_t> elegir(0, fuente.size() + 1);
      for (size_t r = 0; r < filas; ++r) {
        size_t e = elegir(g);
        if (e == fuente.size()) {
          f[r].push_back(std::nullopt);
        } else if (e > fuente.size()) {
          f[r].push_back("  ");
        } else {
          f[r].push_back(fuente[e]);
        }
      }
    }
    Sesion s = nueva_sesion();
    prueba::abrir_tabla(s, "t1", "a.csv", columnas, f);
    const std::string contexto = "seed " + std::to_string(semilla) + ", " + std::to_string(filas) + " rows";
    comparar_perfiles(s, "t1", columnas, filas, contexto);
    // A row count handed in that differs from the table's.
    comparar_perfiles(s, "t1", {columnas[0], columnas[6]}, 5, contexto + ", total 5");
  }
}

// A single row of 150 columns, profiled through `perfilar_tabla` and then column by column. With
// one row a column has at most one distinct value, so whole profiles can be compared without
// setting the examples apart.
TEST(PerfilLotes, VariosLotesEnOrdenYColumnasVaciasOUnaFila) {
  Sesion s = nueva_sesion();
  std::vector<std::string> columnas;
  std::vector<Celda> fila;
  for (int i = 0; i < 150; ++i) {
    columnas.push_back("c" + std::to_string(i));
    // The values repeat every 7 columns, the nulls every 8, and the suffix depends on i % 3 and i
    // % 5, so neighbouring columns rarely look alike. Column 7 is null, column 8 is "1.5" with "3"
    // added, thus "1.53", and column 12 stays an empty string.
    const char* valores[] = {"00123", "1.5", "13/01/2024", "yes", " x ", "", "sí"};
    if (i % 8 == 7) {
      fila.push_back(std::nullopt);
    } else {
      fila.push_back(std::string(valores[i % 7]) + (i % 3 == 0 ? "" : std::to_string(i % 5)));
    }
  }
  prueba::abrir_tabla(s, "ancha", "ancha.csv", columnas, {fila});
  auto t = perfilar_tabla(s, "ancha");
  ASSERT_TRUE(t.ok()) << t.error();
  ASSERT_EQ(t->columnas.size(), columnas.size());
  // Position i is compared with the column of that name, so profiles put together in the wrong
  // order would show.
  for (size_t i = 0; i < columnas.size(); ++i) {
    auto ref = perfilar_columna_sola(s, "ancha", columnas[i], 1);
    ASSERT_TRUE(ref.ok()) << ref.error();
    EXPECT_EQ(t->columnas[i], *ref) << columnas[i];  // one value at most: the examples are fixed too
  }
}

TEST(PerfilLotes, UnaColumnaQueFallaDaElErrorDeSuPropiaConsulta) {
  Sesion s = nueva_sesion();
  prueba::abrir_tabla(s, "t1", "a.csv", {"a", "b"}, {{"1", "2"}});
  // The column does not exist. Its own query gives the message that the other roads have to
  // repeat.
  auto ref = perfilar_columna_sola(s, "t1", "falta", 1);
  ASSERT_FALSE(ref.ok());
  auto una = perfilar_columna(s, "t1", "falta", 1);
  ASSERT_FALSE(una.ok());
  EXPECT_EQ(una.error(), ref.error());
  // The missing column stands between two good ones: the failure must be the text of its own
  // query, not that of a statement naming all three.
  auto varias = perfilar_columnas(s, "t1", {"a", "falta", "b"}, 1);
  ASSERT_FALSE(varias.ok());
  EXPECT_EQ(varias.error(), ref.error());
  // Now all the columns fail. The table's error has to be the one that the first column, a, gets
  // by itself.
  prueba::ejecutar(s, "DROP TABLE t1");
  auto sin_tabla = perfilar_tabla(s, "t1");
  auto ref_tabla = perfilar_columna_sola(s, "t1", "a", 1);
  ASSERT_FALSE(sin_tabla.ok());
  ASSERT_FALSE(ref_tabla.ok());
  EXPECT_EQ(sin_tabla.error(), ref_tabla.error());
}

// Every code point alone and between two letters: the native trim against the database's.
TEST(FormasNativas, RecorteIgualAlDeLaBaseEnCadaPuntoDeCodigo) {
  Sesion s = nueva_sesion();
  prueba::ejecutar(s,
                   "CREATE TABLE p AS SELECT chr(range::INTEGER) AS x FROM range(1, 1114112) "
                   "WHERE range < 55296 OR range > 57343");
  // y has the code point at both ends, where a blank must go, and z has it between two letters,
  // where it must stay.
  prueba::ejecutar(s, "CREATE TABLE q AS SELECT x, x || 'a' || x AS y, 'a' || x || 'b' AS z FROM p");
  auto st = engine_prepare(s.conexion(), "SELECT count(*), count_if(coalesce(trim(x), '<>') <> coalesce(" +
                                             std::string(kFuncionRecorte) +
                                             "(x), '')), count_if(coalesce(NULLIF(trim(y), ''), '<>') <> coalesce(" +
                                             std::string(kFuncionRecorte) +
                                             "(y), '<>')), count_if(coalesce(NULLIF(trim(z), ''), '<>') "
                                             "<> coalesce(" +
                                             std::string(kFuncionRecorte) +
                                             "(z), '<>')), count_if(trim(x) = '') "
                                             "FROM q");
  // The counts in this query are mismatches, one for each form. The native trim gives null where
  // nothing is left, while the database's gives an empty string, so the two are brought to one
  // form before comparing: null becomes '' for x alone, and a blank result becomes the '<>' mark
  // for y and z.
  ASSERT_TRUE(st.ok()) << st.error();
  auto c = engine_query(*st);
  ASSERT_TRUE(c.ok()) << c.error();
  ASSERT_TRUE(*engine_rows_next(*c));
  // From 1 to 1114111 there are 1114111 code points; less the 2048 surrogates, 55296 to 57343,
  // that leaves 1112063.
  EXPECT_EQ(*engine_row_get_i64(*c, 0), 1112063);  // every code point but NUL and the surrogates
  for (uint64_t k = 1; k <= 3; ++k) EXPECT_EQ(*engine_row_get_i64(*c, k), 0) << "form " << k;
  // Tab, line feed and U+0085 are not among them, so a value made of one of those is not empty
  // after the trim.
  EXPECT_EQ(*engine_row_get_i64(*c, 4), 17);  // the space separators
}

TEST(FormasNativas, EjemplosCodificadosIdaYVuelta) {
  // No examples and one empty example must stay apart, and values with digits and a colon, such as
  // "1:2", must not be taken for the length that precedes each value. "ñ\n:" adds a letter of more
  // than one byte and a line break.
  const std::vector<std::vector<std::string>> casos = {{}, {""}, {"a"}, {"1:2", "", "ñ\n:"}, {"12:abc", "x"}};
  for (const auto& c : casos) EXPECT_EQ(leer_ejemplos(codificar_ejemplos(c)), c);
  // A length beyond the end, no number, no colon, a negative length, and a letter after the
  // digits: each gives an empty list, the same answer as no examples.
  for (std::string_view malo : {"3:ab", "x", "2", "-1:a", "1a"}) EXPECT_TRUE(leer_ejemplos(malo).empty()) << malo;
  ConteosColumna k;
  // Each count gets its own value, 0, 1000003, 2000006 and so on, so two counts swapped on the way
  // would be noticed.
  for (size_t i = 0; i < k.n.size(); ++i) k.n[i] = i * 1000003;
  // The comma also separates the counts, and "1:" looks like a length; both must come back as
  // plain text.
  k.ejemplos = {"a,b", "1:"};
  ConteosColumna x;
  ASSERT_TRUE(leer_conteos(codificar_conteos(k), x));
  EXPECT_EQ(x, k);
  // Three counts are too few, so the text is refused.
  EXPECT_FALSE(leer_conteos("1,2,3", x));
  // Here the counts are complete, but the example claims nine bytes and has one. `leer_conteos`
  // answers false for it, where `leer_ejemplos` alone would give an empty list.
  EXPECT_FALSE(leer_conteos(codificar_conteos(ConteosColumna{}) + "9:a", x));
}

}  // namespace
}  // namespace hk
