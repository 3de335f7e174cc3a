/*
 * Runs tables of byte strings through a UTF-8 validator, a line-end normaliser and a counter of
 * leading blank lines. The validator and the normaliser keep state between calls, so they are also
 * fed one byte at a time, which splits multi-byte characters and CR LF pairs.
 */
#include <gtest/gtest.h>

#include <optional>

#include "leer/forma_texto.h"

namespace hk {
namespace {

TEST(FormaTexto, Utf8BienFormado) {
  // C0 AF and E0 80 AF are overlong forms of "/", ED A0 80 is the surrogate D800, and F4 90 80 80
  // is 110000, one past the last code point. E2 82 has no wrong byte but ends early, so valido()
  // must also reject an unfinished character.
  struct Caso {
    std::string bytes;
    bool valido;
  } casos[] = {
      {"", true},
      {"caf\xC3\xA9", true},
      {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true},
      {"caf\xE9", false},
      {"\xC0\xAF", false},
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false},
      {"\xE2\x82", false},
      {"\xFF", false},
  };
  for (const auto& c : casos) {
    // Whole, and split after every byte.
    ValidadorUtf8 v;
    v.observar(c.bytes);
    EXPECT_EQ(v.valido(), c.valido) << c.bytes;
    ValidadorUtf8 w;
    for (char b : c.bytes) w.observar(std::string_view(&b, 1));
    EXPECT_EQ(w.valido(), c.valido) << c.bytes;
  }
}

TEST(FormaTexto, FinesDeLinea) {
  // unico holds the escaped spelling, and is nullopt both for mixed ends and for none.
  struct Caso {
    std::string bytes;
    bool mezclados;
    std::string normalizado;
    std::optional<std::string_view> unico;
  } casos[] = {
      {"a\r\nb\r\n", false, "a\nb\n", "\\r\\n"},
      {"a\nb\n", false, "a\nb\n", "\\n"},
      {"a\rb\r", false, "a\nb\n", "\\r"},
      {"a\r\nb\nc", true, "a\nb\nc", std::nullopt},
      {"a,b", false, "a,b", std::nullopt},
      // Line ends inside quoted values stay; a quote inside an unquoted value opens nothing.
      {"a,\"x\ny\"\r\nb\r\n", false, "a,\"x\ny\"\nb\n", "\\r\\n"},
      {"a,\"x\"\"\r\n\"\r\n", false, "a,\"x\"\"\r\n\"\n", "\\r\\n"},
      {"\"x\r\ny\"\r", false, "\"x\r\ny\"\n", "\\r"},
      {"5 10\",z\nb\r\n", true, "5 10\",z\nb\n", std::nullopt},
  };
  for (const auto& c : casos) {
    FinesDeLinea f;
    std::string salida;
    for (char b : c.bytes) f.observar(std::string_view(&b, 1), &salida);
    // A final CR can be told from half a CR LF only here.
    f.terminar(&salida);
    EXPECT_EQ(f.mezclados(), c.mezclados) << c.bytes;
    EXPECT_EQ(salida, c.normalizado) << c.bytes;
    EXPECT_EQ(f.fin_unico(), c.unico) << c.bytes;
  }
}

TEST(FormaTexto, LineasEnBlancoIniciales) {
  EXPECT_EQ(lineas_en_blanco_iniciales("a,b\n"), 0u);
  EXPECT_EQ(lineas_en_blanco_iniciales("\n \n\t\r\na,b\n"), 3u);
  EXPECT_EQ(lineas_en_blanco_iniciales("\xEF\xBB\xBF\r\na"), 1u);
  // Blanks with no line end after them are not a line.
  EXPECT_EQ(lineas_en_blanco_iniciales("\n  "), 1u);
}

}  // namespace
}  // namespace hk
