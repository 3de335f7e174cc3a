#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "leer/apoyo_libros.h"
#include "leer/cargar_hoja.h"
#include "leer/fila_encabezado.h"
#include "leer/tabla_texto.h"

namespace hk {
namespace {

Celda txt(std::string t) {
  Celda c;
  c.tipo = Celda::Tipo::texto;
  c.texto = std::move(t);
  return c;
}

Celda num(double v) {
  Celda c;
  c.tipo = Celda::Tipo::numero;
  c.numero = v;
  return c;
}

const Celda vac{};

// A workbook held in memory; `en_bloque` hands runs of blank rows over as counts.
class LibroFalso : public LectorLibro {
 public:
  struct Hoja {
    std::string nombre;
    std::vector<FilaCeldas> filas;
  };
  std::vector<Hoja> datos;
  std::vector<std::string> nombres;
  bool en_bloque = false;

  explicit LibroFalso(std::vector<Hoja> h, bool bloque = false) : datos(std::move(h)), en_bloque(bloque) {
    for (auto& d : datos) nombres.push_back(d.nombre);
  }
  const std::vector<std::string>& hojas() const override { return nombres; }
  Resultado<RangoHoja> rango(size_t i) override {
    const auto& f = datos[i].filas;
    return RangoHoja{f.size(), f.empty() ? 0 : f[0].size()};
  }
  Resultado<void> recorrer(size_t i, const VisitaFila& visita) override {
    for (const auto& f : datos[i].filas) {
      auto r = visita(f);
      if (!r) return r.fallo();
    }
    return exito();
  }
  Resultado<void> recorrer_filas(size_t i, const VisitaFila& visita, const VisitaBlancas& blancas) override {
    if (!en_bloque) return recorrer(i, visita);
    uint64_t pendientes = 0;
    for (const auto& f : datos[i].filas) {
      if (std::all_of(f.begin(), f.end(), [](const Celda& c) { return c.tipo == Celda::Tipo::vacia; })) {
        ++pendientes;
        continue;
      }
      if (pendientes) {
        auto r = blancas(pendientes);
        if (!r) return r.fallo();
        pendientes = 0;
      }
      auto r = visita(f);
      if (!r) return r.fallo();
    }
    return exito();
  }
};

// A one-cell title, a blank row, then `encabezado` and rows of three values.
std::vector<FilaCeldas> con_titulo(FilaCeldas encabezado, size_t datos) {
  std::vector<FilaCeldas> f{{txt("Sales report"), vac, vac}, {vac, vac, vac}, std::move(encabezado)};
  for (size_t i = 0; i < datos; ++i)
    f.push_back({txt("n" + std::to_string(i)), num(static_cast<double>(i)), num(45000)});
  return f;
}

TEST(FilaEncabezado, Reglas) {
  // Title, blank, header of texts, data: the header is the third row.
  EXPECT_EQ(fila_de_encabezado(con_titulo({txt("Name"), txt("Amount"), txt("Date")}, 3)), 2u);
  // A number among the headers: the title row.
  EXPECT_EQ(fila_de_encabezado(con_titulo({txt("Name"), num(2024), txt("Date")}, 3)), 0u);
  // Six texts, then rows of two values: the threshold is 3.
  std::vector<FilaCeldas> seis{{txt("T"), vac, vac, vac, vac, vac},
                               {txt("a"), txt("b"), txt("c"), txt("d"), txt("e"), txt("f")},
                               {num(1), num(2), vac, vac, vac, vac},
                               {num(1), num(2), vac, vac, vac, vac}};
  EXPECT_EQ(fila_de_encabezado(seis), 0u);
  seis[2][2] = num(3);
  seis[3][2] = num(3);
  EXPECT_EQ(fila_de_encabezado(seis), 1u);
  // Blank rows down to the 24th row and data below: no following row counts.
  std::vector<FilaCeldas> lejos{{txt("T"), vac}, {txt("a"), txt("b")}};
  while (lejos.size() < kVentanaEncabezado) lejos.push_back({vac, vac});
  lejos.push_back({num(1), num(2)});
  EXPECT_EQ(fila_de_encabezado(lejos), 0u);
  // White space only is not a value for the rule; the first row with two cells wins.
  std::vector<FilaCeldas> blancos{{txt(" "), txt("\u00a0")}, {txt("x"), txt("y")}, {num(1), num(2)}};
  EXPECT_EQ(fila_de_encabezado(blancos), 1u);
  // A candidate past the 20th row is not looked for.
  std::vector<FilaCeldas> tarde(20, FilaCeldas{txt("t"), vac});
  tarde.push_back({txt("a"), txt("b")});
  tarde.push_back({num(1), num(2)});
  EXPECT_EQ(fila_de_encabezado(tarde), 0u);
  EXPECT_EQ(fila_de_encabezado({}), 0u);
}

TEST(NombresUnicos, BaseYSufijos) {
  EXPECT_EQ(nombres_unicos({"Name", "name", std::nullopt, "Name"}),
            (std::vector<std::string>{"Name", "name (2)", "Column 3", "Name (3)"}));
  EXPECT_EQ(nombres_unicos({"  Total ", "   ", "Column 2", "ÉTÉ", "été"}),
            (std::vector<std::string>{"Total", "Column 2", "Column 2 (2)", "ÉTÉ", "été (2)"}));
  // The suffix goes on the base name, never on an earlier candidate.
  EXPECT_EQ(nombres_unicos({"a", "a (2)", "A"}), (std::vector<std::string>{"a", "a (2)", "A (3)"}));
  // No name holds a NUL.
  EXPECT_EQ(nombres_unicos({std::string("a\0b\0", 4), std::string(" \0 ", 3)}),
            (std::vector<std::string>{"a\uFFFDb\uFFFD", "\uFFFD"}));
}

struct CasoCarga {
  const char* nombre;
  std::vector<FilaCeldas> filas;
  std::vector<std::string> columnas;
  std::vector<std::vector<std::optional<std::string>>> datos;
};

TEST(CargarHoja, EncabezadoYFilasPorAmbosCaminos) {
  using O = std::optional<std::string>;
  const O N = std::nullopt;
  std::vector<CasoCarga> casos = {
      {"titulo",
       con_titulo({txt("Name"), txt("Amount"), txt("Date")}, 2),
       {"Name", "Amount", "Date"},
       {{"n0", "0", "45000"}, {"n1", "1", "45000"}}},
      {"numero en encabezado",
       con_titulo({txt("Name"), num(7), txt("Date")}, 1),
       {"Sales report", "Column 2", "Column 3"},
       {{"Name", "7", "Date"}, {"n0", "0", "45000"}}},
      {"filas vacias y texto vacio",
       {{txt("a"), txt("b")}, {num(1), num(2)}, {vac, vac}, {txt(""), vac}, {txt("x"), vac}},
       {"a", "b"},
       {{"1", "2"}, {"", N}, {"x", N}}},
      // A NUL in a header cell becomes U+FFFD in the name; values keep theirs.
      {"nul en el encabezado",
       {{txt(std::string("na\0me", 5)), txt(std::string("\0", 1)), txt("na\uFFFDme")},
        {txt(std::string("y\0z", 3)), num(1), num(2)}},
       {"na\uFFFDme", "\uFFFD", "na\uFFFDme (2)"},
       {{std::string("y\0z", 3), "1", "2"}}},
  };
  // Blank rows down past the window, then data: the title row is the header.
  CasoCarga lejos{"blancas hasta la fila 24", {{txt("T"), vac}, {txt("a"), txt("b")}}, {"T", "Column 2"}, {{"a", "b"}}};
  while (lejos.filas.size() < 30) lejos.filas.push_back({vac, vac});
  lejos.filas.push_back({num(1), num(2)});
  lejos.datos.push_back({"1", "2"});
  casos.push_back(lejos);

  for (bool bloque : {false, true}) {
    for (const auto& caso : casos) {
      auto s = prueba::nueva_sesion();
      LibroFalso libro({{"Hoja", caso.filas}}, bloque);
      auto r = cargar_hoja_de_libro(s.conexion(), "t1", libro, std::nullopt);
      ASSERT_TRUE(r.ok()) << caso.nombre << ": " << r.error();
      EXPECT_EQ(r->columnas, caso.columnas) << caso.nombre;
      EXPECT_EQ(r->hoja, "Hoja");
      EXPECT_EQ(prueba::leer_tabla(s, "t1"), caso.datos) << caso.nombre << (bloque ? " (en bloque)" : "");
    }
  }
}

TEST(CargarHoja, EligeLaHojaConMasFilas) {
  auto filas = [](size_t n) {
    std::vector<FilaCeldas> f{{txt("a"), txt("b")}};
    for (size_t i = 1; i < n; ++i) f.push_back({num(static_cast<double>(i)), num(2)});
    return f;
  };
  auto s = prueba::nueva_sesion();
  LibroFalso libro({{"Diez", filas(10)}, {"Cincuenta", filas(50)}, {"Otra", filas(50)}});
  auto r = cargar_hoja_de_libro(s.conexion(), "t1", libro, std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->hoja, "Cincuenta");
  EXPECT_EQ(*contar_filas(s, "t1"), 49u);

  auto nombrada = cargar_hoja_de_libro(s.conexion(), "t2", libro, std::string("Diez"));
  ASSERT_TRUE(nombrada.ok()) << nombrada.error();
  EXPECT_EQ(nombrada->hoja, "Diez");
  EXPECT_EQ(*contar_filas(s, "t2"), 9u);

  auto falta = cargar_hoja_de_libro(s.conexion(), "t3", libro, std::string("diez"));
  ASSERT_FALSE(falta.ok());
  EXPECT_EQ(falta.error(), "The workbook has no sheet named \u201cdiez\u201d.");
}

TEST(CargarHoja, LibroSinHojasYHojaVacia) {
  auto s = prueba::nueva_sesion();
  LibroFalso sin_hojas(std::vector<LibroFalso::Hoja>{});
  auto r = cargar_hoja_de_libro(s.conexion(), "t1", sin_hojas, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The workbook has no sheets.");
  LibroFalso vacia(std::vector<LibroFalso::Hoja>{{"Vacía", std::vector<FilaCeldas>{}}});
  r = cargar_hoja_de_libro(s.conexion(), "t1", vacia, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "The sheet \u201cVacía\u201d is empty.");
}

// A sheet whose rows repeat one long text: refused once the rows cost more than the allowance,
// with no table left behind by the loader's caller.
TEST(CargarHoja, TextoQueSeMultiplicaSeRechaza) {
  const std::string largo(100000, 'x');
  std::vector<FilaCeldas> filas{{txt("nota")}};
  for (int i = 0; i < 100; ++i) filas.push_back({txt(largo)});
  LibroFalso libro({{"Hoja", filas}});
  auto s = prueba::nueva_sesion();
  auto r = cargar_hoja_de_libro(s.conexion(), "t1", libro, std::nullopt, 50 * largo.size());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "This file expands to far more data than its size suggests (the same long text repeated many times), so "
            "Halvenkit Data did not open it.");
  // Within the allowance the same sheet loads.
  auto bien = cargar_hoja_de_libro(s.conexion(), "t2", libro, std::nullopt, 200 * largo.size());
  ASSERT_TRUE(bien.ok()) << bien.error();
  EXPECT_EQ(*contar_filas(s, "t2"), 100u);
}

}  // namespace
}  // namespace hk
