/*
 * Checks the rules by which the window decides where it may navigate, which resource a request
 * names and which files a drop brings. All three work on URI text alone, so the tests are tables
 * or direct comparisons without a window.
 */
#include <gtest/gtest.h>

#include "politica_ventana.h"

namespace hk {
namespace {

TEST(PoliticaVentana, Navegacion) {
  struct Caso {
    const char* uri;
    bool permitida;
  } casos[] = {
      {"halvenkit://app/index.html", true},
      {"halvenkit://app/", true},
      {"halvenkit://app/index.html#x", true},
      {"halvenkit://otro/index.html", false},
      {"halvenkit://app", false},
      {"halvenkit://app.evil.com/index.html", false},
      {"http://app/index.html", false},
      {"https://example.com/", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"javascript:alert(1)", false},
      {"halvenkit://app/%2e%2e/../x", false},
      {"HALVENKIT://app/index.html", false},
  };
  for (const auto& k : casos) EXPECT_EQ(navegacion_permitida(k.uri), k.permitida) << k.uri;
}

// The query is cut off and escapes are decoded. An encoded NUL, or an escape without two hex
// digits, yields no path at all.
TEST(PoliticaVentana, RutaDePedido) {
  EXPECT_EQ(ruta_de_pedido("halvenkit://app/index.html"), "/index.html");
  EXPECT_EQ(ruta_de_pedido("halvenkit://app/"), "/");
  EXPECT_EQ(ruta_de_pedido("halvenkit://app/app.js?v=2"), "/app.js");
  EXPECT_EQ(ruta_de_pedido("halvenkit://app/a%20b.png"), "/a b.png");
  EXPECT_EQ(ruta_de_pedido("halvenkit://app/a%00b"), std::nullopt);
  EXPECT_EQ(ruta_de_pedido("halvenkit://app/a%zz"), std::nullopt);
  EXPECT_EQ(ruta_de_pedido("halvenkit://app/a%2"), std::nullopt);
}

// Only file URIs with an empty host or "localhost" yield a path. Other lines are skipped one by
// one, so a bad entry does not lose its neighbours, and both line endings are accepted.
TEST(PoliticaVentana, RutasSoltadas) {
  EXPECT_EQ(rutas_de_lista_uri("file:///home/ana/ventas%202024.csv\r\nfile:///tmp/%C3%B1.xlsx\r\n"),
            (std::vector<std::string>{"/home/ana/ventas 2024.csv", "/tmp/\xC3\xB1.xlsx"}));
  EXPECT_EQ(
      rutas_de_lista_uri("# comment\r\nhttps://example.com/a.csv\r\nfile://otra/x.csv\r\nfile://localhost/y.csv\n\n"),
      (std::vector<std::string>{"/y.csv"}));
  EXPECT_EQ(rutas_de_lista_uri(""), std::vector<std::string>{});
  EXPECT_EQ(rutas_de_lista_uri("file:///a%00b\nfile:///ok"), std::vector<std::string>{"/ok"});
}

}  // namespace
}  // namespace hk
