/*
 * Checks the two guards on command input: leer_json_entrada, which limits length and nesting
 * before a text is accepted as JSON, and leer_linea_entrada, which splits a stream into lines and
 * refuses those too long.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "entrada_json.h"

namespace hk {
namespace {

TEST(EntradaJson, LimitesDeLargoYProfundidad) {
  const std::string profundo = std::string(50000, '[') + std::string(50000, ']');
  const std::string al_limite =
      std::string(kProfundidadMaximaEntrada, '[') + std::string(kProfundidadMaximaEntrada, ']');
  // One level past the limit. Braces without keys aren't valid JSON, so the nesting message
  // expected below shows that depth is judged before syntax.
  const std::string pasado =
      std::string(kProfundidadMaximaEntrada + 1, '{') + std::string(kProfundidadMaximaEntrada + 1, '}');
  // In the third refused case the two quotes push the text 2 bytes past the length limit.
  struct Caso {
    std::string texto;
    std::string error;  // empty: accepted
  } casos[] = {
      {"{\"cmd\":\"vista\",\"args\":{\"id\":\"t1\"}}", ""},
      {al_limite, ""},
      // Brackets inside a text are not nesting.
      {"{\"a\":\"" + std::string(1000, '[') + "\\\"[[[\"}", ""},
      {profundo, "The command is nested too deeply: the limit is 128 levels."},
      {"{\"a\":" + pasado.substr(1), "The command is nested too deeply: the limit is 128 levels."},
      {"\"" + std::string(kLargoMaximoEntrada, 'x') + "\"", "The command is too long: the limit is 16 MB."},
      {"no json", "The command is not valid JSON."},
      {"{\"a\":1", "The command is not valid JSON."},
  };
  for (const auto& c : casos) {
    auto r = leer_json_entrada(c.texto);
    if (c.error.empty()) {
      EXPECT_TRUE(r) << c.texto.substr(0, 40) << ": " << (r ? "" : r.error());
    } else {
      ASSERT_FALSE(r) << c.texto.substr(0, 40);
      EXPECT_EQ(r.error(), c.error);
    }
  }
  ASSERT_TRUE(leer_json_entrada(al_limite));
}

TEST(EntradaJson, LineasLargasSeDescartanEnteras) {
  std::istringstream in("uno\n" + std::string(kLargoMaximoEntrada + 1, 'x') + "\n" +
                        std::string(kLargoMaximoEntrada, 'y') + "\ndos");
  // Two layers: an empty outer value means the input has ended, while a failed inner one means
  // this line was refused and more may follow.
  auto a = leer_linea_entrada(in);
  ASSERT_TRUE(a && *a);
  EXPECT_EQ(a->valor(), "uno");
  auto b = leer_linea_entrada(in);
  ASSERT_TRUE(b);
  ASSERT_FALSE(*b);
  EXPECT_EQ(b->error(), "The command is too long: the limit is 16 MB.");
  // The rest of the refused line was thrown away, so this read starts at the next one. A line of
  // exactly the maximum length passes: its newline doesn't count.
  auto c = leer_linea_entrada(in);
  ASSERT_TRUE(c && *c);
  EXPECT_EQ(c->valor().size(), kLargoMaximoEntrada);
  auto d = leer_linea_entrada(in);
  ASSERT_TRUE(d && *d);
  // The last line has no newline and is still returned; the read after it reports the end.
  EXPECT_EQ(d->valor(), "dos");
  EXPECT_FALSE(leer_linea_entrada(in));
}

}  // namespace
}  // namespace hk
