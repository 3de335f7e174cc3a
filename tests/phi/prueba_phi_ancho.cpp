// Tables of many columns and few rows: the counts with the columns' values read as one column
// equal the plain query of each column, a wide table's findings equal judging each column from
// its profile and its plain counts, and a failed scan leaves no scratch table behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoyo_tablas_anchas.h"
#include "phi/conteos_phi.h"
#include "phi/detectar_phi.h"
#include "phi/reglas_phi.h"
#include "unir/apoyo_union.h"

namespace hk {
namespace {

using prueba::abrir_tabla;
using prueba::Celda;
using prueba::Filas;
using prueba::nueva_sesion;

// Values of every shape the counts tell apart, null words, blanks and absent cells.
const std::vector<Celda>& valores() {
  static const std::vector<Celda> v = {"123-45-6789",
                                       "123456789.00",
                                       "ana.o@example.org",
                                       "(212) 555-1234",
                                       "2125551234",
                                       "https://clinic.example/a",
                                       "192.168.0.1",
                                       "12345-6789",
                                       "45000",
                                       "2024/3/5 14:30:15.5",
                                       "5-Mar-2024",
                                       "45 Years Old",
                                       "92+",
                                       "30 años",
                                       "O\u2019Brien",
                                       "Mary Ann Smith",
                                       "José María",
                                       "Spoke with Maria today",
                                       "seen by Mrs. Lopez",
                                       "call 555-123-4567 now",
                                       "id 123-45-67890",
                                       "N/A",
                                       "unknown",
                                       "  ",
                                       "",
                                       std::nullopt,
                                       "Pendiente",
                                       " abc ",
                                       "0000-00-00",
                                       "XXX",
                                       "A",
                                       "126"};
  return v;
}

TEST(ConteosPhi, PorColumnaIgualQueLaConsultaDeCadaColumna) {
  Sesion s = nueva_sesion();
  // Each column holds its own mix of the values; the last is empty everywhere; names that
  // look like SQL or like the statement's own names are data.
  std::vector<std::string> nombres;
  for (size_t j = 0; j < 16; ++j) nombres.push_back("c" + std::to_string(j));
  nombres.insert(nombres.end(), {"__i", "__c", "v\"; DROP TABLE t1; --", "rowid_x", "vacia"});
  Filas filas;
  for (size_t i = 0; i < 7; ++i) {
    std::vector<Celda> f;
    for (size_t j = 0; j + 1 < nombres.size(); ++j) f.push_back(valores()[(i * 5 + j * 3) % valores().size()]);
    f.push_back(std::nullopt);
    filas.push_back(f);
  }
  abrir_tabla(s, "t1", "a.csv", nombres, filas);
  prueba::ejecutar(s, sql_filas_muestra_phi("t1", "filas"));
  auto todas =
      leer_conteos_phi_por_columna(s.conexion(), sql_conteos_phi_por_columna("t1", nombres, "filas"), nombres.size());
  ASSERT_TRUE(todas.ok()) << todas.error();
  ASSERT_EQ(todas->size(), nombres.size());
  for (size_t j = 0; j < nombres.size(); ++j) {
    auto una = leer_conteos_phi(s.conexion(), sql_muestra_phi("t1", nombres[j]));
    ASSERT_TRUE(una.ok()) << una.error();
    EXPECT_EQ((*todas)[j], *una) << nombres[j];
  }
  EXPECT_EQ(todas->back(), ConteosPhi{});
  EXPECT_GT((*todas)[0].total, 0u);
}

// The columns of the wide table: column j of kind j % kClases, each with a name that may lead to a finding
// and five values of one shape.
constexpr size_t kClases = 13;

std::string nombre_de(size_t j) {
  static const char* kNombres[kClases] = {"SSN ",  "contact ", "notes ", "Age ", "visit_date ", "code ", "color ",
                                          "Name ", "phone ",   "plain ", "zip ", "x ",          "web "};
  return kNombres[j % kClases] + std::to_string(j);
}

Celda valor_de(size_t i, size_t j) {
  const std::string n = std::to_string(i);
  switch (j % kClases) {
    case 0: return "123-45-678" + n;
    case 1: return "p" + n + "@example.org";
    case 2: return "Spoke with Maria about visit " + n;
    case 3: return std::to_string(20 + i);
    case 4: return "2024-05-0" + std::to_string(i + 1);
    case 5: return "00" + std::to_string(100 + i);
    case 6: return std::string("blue");
    case 7: return i % 2 ? Celda("Smith Jones") : Celda("O\u2019Brien");
    case 8: return "(212) 555-123" + n;
    case 9: return std::nullopt;
    case 10: return "0210" + n;
    case 11: return i % 2 ? Celda("  ") : Celda("unknown");
    default: return "https://x.example/" + n;
  }
}

void abrir_ancha(Sesion& s) {
  std::vector<std::string> nombres;
  for (size_t j = 0; j < prueba::kColumnasAnchas; ++j) nombres.push_back(nombre_de(j));
  Filas filas;
  for (size_t i = 0; i < 5; ++i) {
    std::vector<Celda> f;
    for (size_t j = 0; j < nombres.size(); ++j) f.push_back(valor_de(i, j));
    filas.push_back(f);
  }
  abrir_tabla(s, "ancha", "ancha.csv", nombres, filas);
}

TEST(DetectarPhi, TablaAnchaIgualQueColumnaTrasColumna) {
  Sesion s = nueva_sesion();
  abrir_ancha(s);
  auto r = detectar_phi(s, "ancha");
  ASSERT_TRUE(r.ok()) << r.error();

  // The reference: each column's profile judged with the plain query's counts of a column of
  // its kind (the columns of one kind hold the same values).
  std::vector<ConteosPhi> por_clase;
  for (size_t k = 0; k < kClases; ++k) {
    auto c = leer_conteos_phi(s.conexion(), sql_muestra_phi("ancha", nombre_de(k)));
    ASSERT_TRUE(c.ok()) << c.error();
    por_clase.push_back(*c);
  }
  auto perfil = perfilar_tabla(s, "ancha");
  ASSERT_TRUE(perfil.ok()) << perfil.error();
  std::vector<Hallazgo> esperados;
  for (size_t j = 0; j < perfil->columnas.size(); ++j)
    if (auto h = juzgar_columna(perfil->columnas[j], por_clase[j % kClases])) esperados.push_back(*h);
  EXPECT_EQ(*r, esperados);
  EXPECT_GT(r->size(), prueba::kColumnasAnchas / 2);
  EXPECT_EQ(prueba::tablas_de(s), std::vector<std::string>{"ancha"});
}

TEST(DetectarPhi, UnFalloEnTablaAnchaNoDejaTablasDeTrabajo) {
  Sesion s = nueva_sesion();
  abrir_ancha(s);
  // A column the table lost, among the first ones: the scan fails with the database's message.
  s.abiertas[0].columnas.insert(s.abiertas[0].columnas.begin() + 3, "perdida");
  auto r = detectar_phi(s, "ancha");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("perdida"), std::string::npos) << r.error();
  EXPECT_EQ(prueba::tablas_de(s), std::vector<std::string>{"ancha"});
  prueba::abre_y_muestra_un_archivo(s);
}

}  // namespace
}  // namespace hk
