/*
 * Checks column and table profiles on small tables, each built in a fresh session.
 * `perfilar_columna` is held to exact types, descriptions, date orders and counts, and
 * `perfilar_tabla` to its names, its row counts and the ids it refuses. The expected numbers are
 * worked out by hand from the cells, so a changed threshold or tie rule shows up here first.
 */
#include <gtest/gtest.h>

#include "analizar/perfil.h"
#include "base/unicode.h"
#include "unir/apoyo_union.h"

namespace hk {
namespace {

using prueba::abrir_columna;
using prueba::Celda;
using prueba::nueva_sesion;

std::vector<Celda> repetir(const std::string& v, int n) { return std::vector<Celda>(static_cast<size_t>(n), v); }

std::vector<Celda> mezclar(std::vector<Celda> a, const std::vector<Celda>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One column and the profile it must get; `orden` stays empty when no day or month order applies.
struct CasoTipo {
  const char* nombre;
  std::vector<Celda> valores;
  const char* tipo;
  const char* descripcion;
  std::optional<std::string> orden;
};

TEST(PerfilarColumna, TipoYDescripcion) {
  // Several cases sit on a boundary. Six numbers in a hundred make a column mixed, while five
  // leave it text. A 13 in first or second place settles the day and month order, and 01/02/2024
  // alone stays ambiguous. One ISO date against one of another shape is a tie, and the other shape
  // names the mixture.
  const CasoTipo casos[] = {
      {"code", {"00123", "00456"}, "code", "Whole number with leading zeros (e.g. 00123)", std::nullopt},
      {"integer", {"1", "2", "3"}, "integer", "Whole number", std::nullopt},
      {"decimal_cero", {"1.0", "2.00"}, "integer", "Whole number saved as decimal (e.g. 123.0)", std::nullopt},
      {"decimal", {"1.5", "2"}, "decimal", "Decimal number", std::nullopt},
      {"miles", {"1,000", "2,500"}, "number", "Number with thousands separators", std::nullopt},
      {"miles_cientifica",
       {"1,000", "2,500", "1e5"},
       "number",
       "Number with thousands separators and scientific notation",
       std::nullopt},
      {"dmy", {"13/01/2024", "14/02/2024"}, "date", "Date (DD/MM/YYYY)", "DMY"},
      {"ambigua", {"01/02/2024"}, "date", "Date (MM/DD/YYYY or DD/MM/YYYY)", "ambiguous"},
      {"mdy", {"01/13/2024"}, "date", "Date (MM/DD/YYYY)", "MDY"},
      {"mezcla_fechas", {"2024-01-13", "13/01/2024"}, "date", "Date, mixed formats (mostly DD/MM/YYYY)", "DMY"},
      {"otra_gana_empate",
       {"2024-01-13", "13-Jan-2024"},
       "date",
       "Date, mixed formats (mostly other formats)",
       std::nullopt},
      {"iso", {"2024-01-13", "2024-01-14 10:00"}, "date", "Date (YYYY-MM-DD)", std::nullopt},
      {"si_no", {"yes", "no", "Y", "N"}, "yesno", "Yes / No", std::nullopt},
      {"mixto", mezclar(repetir("7", 6), repetir("abc", 94)), "mixed", "Mixed: 6% numbers, 94% text", std::nullopt},
      {"texto", mezclar(repetir("7", 5), repetir("abc", 95)), "text", "Text", std::nullopt},
      {"mixto_fechas", mezclar(repetir("2024-01-01", 50), mezclar(repetir("3", 25), repetir("x", 25))), "mixed",
       "Mixed: 25% numbers, 50% dates, 25% text", std::nullopt},
  };
  for (const auto& c : casos) {
    Sesion s = nueva_sesion();
    // The new session per case lets every case reuse the id t1.
    abrir_columna(s, "t1", "a.csv", "c", c.valores);
    auto p = perfilar_columna(s, "t1", "c", c.valores.size());
    ASSERT_TRUE(p.ok()) << c.nombre << ": " << p.error();
    EXPECT_EQ(p->tipo, c.tipo) << c.nombre;
    EXPECT_EQ(p->descripcion, c.descripcion) << c.nombre;
    EXPECT_EQ(p->orden_fecha, c.orden) << c.nombre;
  }
}

TEST(PerfilarColumna, ColumnaVaciaYEspacios) {
  Sesion s = nueva_sesion();
  // Null, the empty string and the two cells of spaces all count as empty, but just the last two
  // count in `espacios`.
  abrir_columna(s, "t1", "a.csv", "c", {std::nullopt, "", "   ", " "});
  auto p = perfilar_columna(s, "t1", "c", 4);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->tipo, "empty");
  EXPECT_EQ(p->descripcion, "Empty");
  EXPECT_EQ(p->vacias, 4u);
  EXPECT_EQ(p->distintos, 0u);
  FormasColumna esperado;
  esperado.espacios = 2;
  EXPECT_EQ(p->formas, esperado);
  EXPECT_EQ(p->orden_fecha, std::nullopt);
  EXPECT_TRUE(p->ejemplos.empty());
}

TEST(PerfilarColumna, CuentasYEjemplosRecortados) {
  Sesion s = nueva_sesion();
  // " Ana " and "Ana" are one value once trimmed, which leaves four distinct ones. The two dates
  // have no letters, so they count as lower and as upper case: three lower with bob, two upper.
  abrir_columna(s, "t1", "a.csv", "c", {" Ana ", "Ana", "bob", std::nullopt, "13/01/2024", "5/14/2024"});
  auto p = perfilar_columna(s, "t1", "c", 6);
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->total, 6u);
  EXPECT_EQ(p->vacias, 1u);
  EXPECT_EQ(p->distintos, 4u);
  EXPECT_EQ(p->formas.espacios, 1u);
  EXPECT_EQ(p->formas.minusculas, 3u);
  EXPECT_EQ(p->formas.mayusculas, 2u);
  EXPECT_EQ(p->formas.fecha_us, 2u);
  EXPECT_EQ(p->formas.dia_primero, 1u);
  EXPECT_EQ(p->formas.mes_primero, 1u);
  // One date can only be day first and the other only month first; the tie goes to MDY.
  EXPECT_EQ(p->orden_fecha, "MDY");
  EXPECT_EQ(p->ejemplos.size(), 3u);
  // An example that trimming would change fails here.
  for (const auto& e : p->ejemplos) EXPECT_EQ(e, std::string(recortar_blancos(e))) << e;
}

TEST(PerfilarTabla, AbiertaResultadoYRechazos) {
  Sesion s = nueva_sesion();
  prueba::abrir_tabla(s, "t1", "clientes.csv", {"id", "nombre"}, {{"1", "Ana"}, {"2", std::nullopt}});
  auto t = perfilar_tabla(s, "t1");
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->nombre, "clientes.csv");
  EXPECT_EQ(t->filas, 2u);
  ASSERT_EQ(t->columnas.size(), 2u);
  EXPECT_EQ(t->columnas[1].nombre, "nombre");
  EXPECT_EQ(t->columnas[1].vacias, 1u);

  // Three copies of the two rows give the six expected below.
  prueba::ejecutar(s,
                   "CREATE TABLE resultado AS SELECT * FROM t1 UNION ALL SELECT * FROM t1 UNION ALL SELECT * FROM t1");
  auto r = perfilar_tabla(s, "resultado");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->id, "resultado");
  EXPECT_EQ(r->nombre, "Result");
  EXPECT_EQ(r->filas, 6u);
  EXPECT_EQ(r->columnas[0].total, 6u);

  // This table exists in the database, yet its id is refused with the same message as t9, which
  // does not exist.
  prueba::ejecutar(s, "CREATE TABLE cmp_cambios (x VARCHAR)");
  for (const char* id : {"cmp_cambios", "t9"}) {
    auto f = perfilar_tabla(s, id);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.error(), "No open file with id " + std::string(id) + ".");
  }
}

}  // namespace
}  // namespace hk
