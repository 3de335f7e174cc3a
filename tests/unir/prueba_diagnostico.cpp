/*
 * Checks the diagnosis of join plans on small tables: the state of a step, the cleanup it
 * suggests, its notes, its estimated rows and the profiles of its key columns. Most tests open t1
 * and t2, describe a join with paso, run it through chequear and compare the check that comes
 * back. Those ids are fixed in paso, so the tables have to be opened under them first. Plans with
 * two steps, failing plans and the comparison of profiles call diagnosticar_plan directly, and one
 * short test looks at the classes of types.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "unir/apoyo_union.h"
#include "unir/diagnostico.h"
#include "unir/union.h"

namespace hk {
namespace {

using prueba::abrir_columna;
using prueba::Celda;
using prueba::ejecutar;
using prueba::nueva_sesion;
using prueba::tablas_temporales;

// Diagnoses a plan of this single step, with both its tables profiled, and returns its check. When
// there is none the result is a default Chequeo, so callers assert the size of a list before they
// index it.
Chequeo chequear(Sesion& s, const Paso& p) {
  auto d = diagnosticar_plan(s, {p.contra, p.tabla}, {p});
  EXPECT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(tablas_temporales(s), 0);
  if (!d.ok() || d->chequeos.empty()) return {};
  return d->chequeos[0];
}

// One pair of fields, the left one from t1 and the right one from t2.
Paso paso(const std::string& izq, const std::string& der, Limpieza l = {}, TipoUnion t = TipoUnion::left) {
  return Paso{"t1", "t2", t, {{izq, der}}, l};
}

// The pointer to member picks the flag to turn on; the others keep their defaults.
Limpieza solo(bool Limpieza::*b) {
  Limpieza l;
  l.*b = true;
  return l;
}

TEST(Diagnostico, CerosDeUnLadoArreglable) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "ID", {"001", "002"});
  abrir_columna(s, "t2", "b.csv", "ID", {"1", "2"});
  Chequeo c = chequear(s, paso("ID", "ID"));
  EXPECT_EQ(c.estado, "arreglable");
  // As written, "001" and "002" equal neither "1" nor "2". Without the leading zeros both left
  // rows find a partner, hence 0 now and 2 with the suggestion.
  EXPECT_EQ(c.unen_actual, 0u);
  EXPECT_EQ(c.unen_sugerida, 2u);
  EXPECT_EQ(c.sugerida, solo(&Limpieza::ceros));
  ASSERT_EQ(c.avisos.size(), 1u);
  // The sample in the note is the first of the profile. It is read from there because the order of
  // the samples is not fixed: it may be 001 or 002.
  EXPECT_EQ(c.avisos[0],
            "“ID” has leading zeros (like " + c.izq[0].ejemplos[0] + ") and “ID” doesn’t → Remove leading zeros");
  EXPECT_EQ(c.filas_izq, 2u);
  EXPECT_EQ(c.filas_estimadas, 2u);
  EXPECT_FALSE(c.grande);
  EXPECT_EQ(c.izq[0].tipo, "code");
  EXPECT_EQ(c.der[0].tipo, "integer");
}

// Two one-column tables joined on their columns: the state, the suggested cleaning and the
// notes of the check.
struct CasoDiagnostico {
  const char* nombre;
  // The notes quote the column names: once if both sides share the name, as in “ID”, and both if
  // they differ, as in “k” and “K”.
  std::string col_izq;
  std::vector<std::optional<std::string>> izq;
  std::string col_der;
  std::vector<std::optional<std::string>> der;
  std::string estado;
  std::optional<Limpieza> sugerida;  // none: not checked
  std::vector<std::string> avisos;
  bool solo_ultimo_aviso = false;  // the notes before the last one are not checked
};

Limpieza espacios_y_mayusculas() {
  Limpieza l;
  l.espacios = true;
  l.mayusculas = true;
  return l;
}

TEST(Diagnostico, Casos) {
  // In the first case 2 of the 40 right values are numbers, so the column reads as text, yet both
  // left keys match and the state is ok. In the second, trimming "a " gives "a", which is still
  // neither "c" nor "d". In the third, "01" and "001" differ although both have zeros. In the
  // last, " a1 " needs trimming and case together to meet "A1".
  const CasoDiagnostico casos[] = {
      {"aviso de tipo",
       "A",
       {"1", "2"},
       "B",
       {"1",  "2",  "x",  "y",  "z",  "w",  "v",  "u",  "t",  "r",  "q",  "p", "o",  "m",
        "l",  "k",  "j",  "i",  "h",  "g",  "f",  "e",  "d",  "c",  "b",  "a", "aa", "bb",
        "cc", "dd", "ee", "ff", "gg", "hh", "ii", "jj", "kk", "ll", "mm", "nn"},
       "ok",
       Limpieza{},
       {"“A” looks like whole number but “B” looks like text"}},
      {"incompatible",
       "k",
       {"a ", "b"},
       "k",
       {"c", "d"},
       "incompatible",
       Limpieza{},
       {"No row would match, even after cleaning. Check that you chose the right fields."},
       true},
      {"ceros en ambos lados",
       "ID",
       {"01", "02"},
       "ID",
       {"001", "002"},
       "arreglable",
       std::nullopt,
       {"“ID”: one side has leading zeros → Remove leading zeros"}},
      {"avisos en el orden de las limpiezas",
       "k",
       {" a1 ", "B2"},
       "K",
       {"A1", "b2"},
       "arreglable",
       espacios_y_mayusculas(),
       {"“k” and “K”: some values have extra spaces → Trim spaces",
        "“k” and “K”: upper and lower case don’t match → Ignore case"}},
  };
  for (const auto& caso : casos) {
    // Adds the case name to each failure below, including those recorded inside chequear.
    SCOPED_TRACE(caso.nombre);
    Sesion s = nueva_sesion();
    abrir_columna(s, "t1", "a.csv", caso.col_izq, caso.izq);
    abrir_columna(s, "t2", "b.csv", caso.col_der, caso.der);
    Chequeo c = chequear(s, paso(caso.col_izq, caso.col_der));
    EXPECT_EQ(c.estado, caso.estado);
    // An empty Limpieza as the expected value checks that nothing is suggested, whereas no value
    // at all skips the check.
    if (caso.sugerida) {
      EXPECT_EQ(c.sugerida, *caso.sugerida);
    }
    if (caso.estado == "incompatible") {
      EXPECT_EQ(c.unen_sugerida, 0u);
    }
    if (caso.solo_ultimo_aviso) {
      // Calling back() on an empty list is undefined, so the test stops here first, without
      // running the remaining cases.
      ASSERT_FALSE(c.avisos.empty());
      EXPECT_EQ(c.avisos.back(), caso.avisos.back());
    } else {
      EXPECT_EQ(c.avisos, caso.avisos);
    }
  }
}

TEST(Diagnostico, NotaDeDiaPrimeroUnaVez) {
  Sesion s = nueva_sesion();
  // There is no month 13, so "13/01/2024" settles that the column writes the day first.
  // "02/03/2024" is then 2 March and meets "2024-03-02" on the right, so both left rows match.
  // Both columns are called F and day first, but the note must come once.
  abrir_columna(s, "t1", "a.csv", "F", {"13/01/2024", "02/03/2024"});
  abrir_columna(s, "t2", "b.csv", "F", {"13/01/2024", "14/03/2024", "2024-03-02"});
  Chequeo c = chequear(s, paso("F", "F", solo(&Limpieza::fechas)));
  EXPECT_EQ(c.estado, "ok");
  EXPECT_EQ(c.avisos,
            (std::vector<std::string>{"“F” writes the day first (DD/MM/YYYY): its dates are read that way."}));
}

TEST(Diagnostico, GrandeAlFinal) {
  Sesion s = nueva_sesion();
  ejecutar(s, "CREATE TABLE t1 AS SELECT 'k'::VARCHAR AS k FROM range(3000); CREATE TABLE t2 AS SELECT * FROM t1");
  // The tables are made by SQL to get many rows cheaply, so they are registered by hand, with
  // columns and row counts that agree with the statement above.
  s.abiertas.push_back(Tabla{"t1", "a.csv", "/a.csv", std::nullopt, {"k"}, 3000});
  s.abiertas.push_back(Tabla{"t2", "b.csv", "/b.csv", std::nullopt, {"k"}, 3000});
  Chequeo c = chequear(s, paso("k", "k"));
  EXPECT_TRUE(c.grande);
  // Every row has the same key, so each left row meets each right row: 3000 x 3000 = 9,000,000.
  EXPECT_EQ(c.filas_estimadas, 9000000u);
  ASSERT_FALSE(c.avisos.empty());
  EXPECT_EQ(c.avisos.back(), mensaje_union_grande(9000000));

  Sesion s2 = nueva_sesion();
  ejecutar(s2,
           "CREATE TABLE t1 AS SELECT 'k'::VARCHAR AS k FROM range(3000); CREATE TABLE t2 AS SELECT * FROM range(300) "
           "r, (SELECT 'k'::VARCHAR AS k)");
  s2.abiertas.push_back(Tabla{"t1", "a.csv", "/a.csv", std::nullopt, {"k"}, 3000});
  s2.abiertas.push_back(Tabla{"t2", "b.csv", "/b.csv", std::nullopt, {"k"}, 300});
  Chequeo d = chequear(s2, paso("k", "k"));
  // The same single key with fewer right rows gives 3000 x 300 = 900,000, which stays under the
  // size that sets grande.
  EXPECT_EQ(d.filas_estimadas, 900000u);
  EXPECT_FALSE(d.grande);
}

TEST(Diagnostico, PerfilesYChequeosDeDosPasosYFallos) {
  Sesion s = nueva_sesion();
  abrir_columna(s, "t1", "a.csv", "k", {"1"});
  abrir_columna(s, "t2", "b.csv", "k", {"1"});
  abrir_columna(s, "t3", "c.csv", "k", {"1"});
  Paso p1{"t1", "t2", TipoUnion::left, {{"k", "k"}}, {}};
  Paso p2{"t2", "t3", TipoUnion::left, {{"k", "k"}}, {}};
  auto d = diagnosticar_plan(s, {"t1", "t2", "t3"}, {p1, p2});
  ASSERT_TRUE(d.ok()) << d.error();
  ASSERT_EQ(d->tablas.size(), 3u);
  EXPECT_EQ(d->tablas[0].id, "t1");
  ASSERT_EQ(d->chequeos.size(), 2u);
  // The step number in a check counts from 0, so the second step is 1.
  EXPECT_EQ(d->chequeos[1].paso, 1u);
  EXPECT_EQ(d->chequeos[1].estado, "ok");

  Paso malo{"t1", "t2", TipoUnion::left, {{"k", "nada"}}, {}};
  // The first step is valid, but one bad step fails the whole diagnosis. The error has to name the
  // missing field, and no temporary table may stay behind.
  auto f = diagnosticar_plan(s, {"t1"}, {p1, malo});
  ASSERT_FALSE(f.ok());
  EXPECT_NE(f.error().find("nada"), std::string::npos);
  EXPECT_EQ(tablas_temporales(s), 0);
  Paso fuera{"t1", "t9", TipoUnion::left, {{"k", "k"}}, {}};
  auto g = diagnosticar_plan(s, {}, {fuera});
  ASSERT_FALSE(g.ok());
  EXPECT_EQ(g.error(), "No open file with id t9.");
  // A step without key fields is refused. The message counts the joins from 1, unlike the step
  // number in a check.
  Paso sin{"t1", "t2", TipoUnion::left, {}, {}};
  auto h = diagnosticar_plan(s, {}, {sin});
  ASSERT_FALSE(h.ok());
  EXPECT_EQ(h.error(), "Join 1: choose the field to join on.");
  EXPECT_EQ(tablas_temporales(s), 0);
}

TEST(ClaseDeTipo, Clases) {
  // Compares the two classes with each other, so their shared name is left open; the lines below
  // fix the exact names.
  EXPECT_EQ(clase_de_tipo("code"), clase_de_tipo("decimal"));
  EXPECT_EQ(clase_de_tipo("date"), "fecha");
  EXPECT_EQ(clase_de_tipo("mixed"), "texto");
  EXPECT_EQ(clase_de_tipo("empty"), "vacio");
}

// The key profiles of a check are those of the column, whether or not its table was profiled
// in the same diagnosis.
TEST(Diagnostico, PerfilesDeClaveIgualesConOSinPerfilDeTabla) {
  Sesion s = nueva_sesion();
  prueba::abrir_tabla(s, "t1", "a.csv", {"ID", "x"}, {{"007", "a"}, {" 8", "b"}, {"1/2/2024", "c"}});
  abrir_columna(s, "t2", "b.csv", "id", {"7", "Abc", std::nullopt});
  Paso p = paso("ID", "id");
  auto solo_pasos = diagnosticar_plan(s, {}, {p});
  // The tables are asked for in reverse order, and their profiles come back in that order:
  // tablas[0] is t2 and tablas[1] is t1.
  auto con_tablas = diagnosticar_plan(s, {"t2", "t1"}, {p});
  ASSERT_TRUE(solo_pasos.ok()) << solo_pasos.error();
  ASSERT_TRUE(con_tablas.ok()) << con_tablas.error();
  // The samples of a profile come in no fixed order: compare them sorted.
  auto ordenado = [](PerfilColumna c) {
    // Sorts a copy, as the profile is taken by value, and leaves the diagnosis untouched for the
    // comparisons at the end.
    std::sort(c.ejemplos.begin(), c.ejemplos.end());
    return c;
  };
  auto a = perfilar_columna(s, "t1", "ID", 3);
  auto b = perfilar_columna(s, "t2", "id", 3);
  ASSERT_TRUE(a.ok() && b.ok());
  for (const auto* d : {&*solo_pasos, &*con_tablas}) {
    ASSERT_EQ(d->chequeos.size(), 1u);
    ASSERT_EQ(d->chequeos[0].izq.size(), 1u);
    ASSERT_EQ(d->chequeos[0].der.size(), 1u);
    EXPECT_EQ(ordenado(d->chequeos[0].izq[0]), ordenado(*a));
    EXPECT_EQ(ordenado(d->chequeos[0].der[0]), ordenado(*b));
  }
  // Compared without sorting: within one diagnosis the key profile must equal that of its table
  // down to the order of the samples.
  EXPECT_EQ(con_tablas->chequeos[0].izq[0], con_tablas->tablas[1].columnas[0]);
  EXPECT_EQ(con_tablas->chequeos[0].der[0], con_tablas->tablas[0].columnas[0]);
  EXPECT_EQ(con_tablas->chequeos[0].estado, solo_pasos->chequeos[0].estado);
}

}  // namespace
}  // namespace hk
