/*
 * Checks the readers that turn parsed JSON into enumerations and records, down to the exact
 * wording of their errors. A small record, Muestra, is read through a table of members, each with
 * a name, a required flag and a reader that stores into the record. The same table serves objects,
 * matched by name, and arrays, matched by position. Repeated members are looked for in the JSON
 * text itself, by a separate function.
 */
#include <gtest/gtest.h>

#include <array>

#include "json_lector.h"

namespace hk {
namespace {

// The order matters: leer_enumeracion answers with a position in this list, so "right" reads as 2.
constexpr std::array<std::string_view, 4> kTipos = {"inner", "left", "right", "full"};

// A variant is either a plain string or an object with that single key and a null value. Matching
// is case-sensitive, and a value other than null under the key is refused.
TEST(JsonLector, Enumeraciones) {
  EXPECT_EQ(*leer_enumeracion(json("right"), kTipos), 2u);
  EXPECT_EQ(*leer_enumeracion(json::parse(R"({"full": null})"), kTipos), 3u);
  EXPECT_EQ(leer_enumeracion(json("LEFT"), kTipos).error(),
            "unknown variant `LEFT`, expected one of `inner`, `left`, `right`, `full`");
  EXPECT_EQ(leer_enumeracion(json(1), kTipos).error(), "invalid type: integer `1`, expected string or map");
  EXPECT_EQ(leer_enumeracion(json::parse(R"({"a": null, "b": null})"), kTipos).error(),
            "invalid value: map, expected map with a single key");
  EXPECT_FALSE(leer_enumeracion(json::parse(R"({"left": 1})"), kTipos).ok());
}

// A record of two required texts and one flag that defaults to false.
struct Muestra {
  std::string a, b;
  bool c = false;
};

Resultado<Muestra> leer_muestra(const json& v) {
  Muestra m;
  // Builds a reader that writes to d when the value is a text and passes the failure on otherwise.
  // It holds a reference, so the record must outlive the member table.
  auto texto = [](std::string& d) {
    return [&d](const json& x) -> Resultado<void> {
      auto t = leer_texto(x);
      if (!t) return t.fallo();
      d = *t;
      return exito();
    };
  };
  // The order of the entries is also the order of the elements in the array form.
  const Miembro miembros[] = {
      {"a", true, texto(m.a)}, {"b", true, texto(m.b)}, {"c", false, [&m](const json& x) -> Resultado<void> {
                                                           auto b = leer_bandera(x);
                                                           if (!b) return b.fallo();
                                                           m.c = *b;
                                                           return exito();
                                                         }}};
  HK_PROBAR(leer_registro(v, "struct Muestra", miembros));
  return m;
}

TEST(JsonLector, RegistrosPorNombreYPorPosicion) {
  // Members may come in any order, the unknown "extra" is passed over, and the absent c keeps its
  // default.
  auto o = leer_muestra(json::parse(R"({"b": "2", "extra": [1], "a": "1"})"));
  ASSERT_TRUE(o.ok()) << o.error();
  EXPECT_EQ(o->a, "1");
  EXPECT_FALSE(o->c);
  auto p = leer_muestra(json::parse(R"(["1", "2", true])"));
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p->c);
  // The array form is stricter than the object form: its message asks for 3 elements, although c
  // may be left out of an object. An explicit null does not count as absent, not even for the
  // optional c.
  struct Caso {
    const char* json;
    const char* error;
  } casos[] = {
      {R"({"a": "1"})", "missing field `b`"},
      {R"(["1"])", "invalid length 1, expected struct Muestra with 3 elements"},
      {R"(["1", "2", false, 4])", "invalid length 4, expected fewer elements in array"},
      {R"({"a": "1", "b": null})", "invalid type: null, expected a string"},
      {R"({"a": "1", "b": "2", "c": null})", "invalid type: null, expected a boolean"},
      {R"(7.5)", "invalid type: floating point `7.5`, expected struct Muestra"},
      {R"(true)", "invalid type: boolean `true`, expected struct Muestra"},
  };
  for (const auto& c : casos) EXPECT_EQ(leer_muestra(json::parse(c.json)).error(), c.error) << c.json;
}

TEST(JsonLector, MiembrosRepetidos) {
  // The name "a" appears twice here, but in different objects, so it is no repeat. The next case
  // shows that nested objects are searched too.
  EXPECT_EQ(miembro_repetido(R"({"a": 1, "b": {"a": 2}})"), std::nullopt);
  EXPECT_EQ(miembro_repetido(R"({"a": 1, "b": {"x": 2, "x": 3}})"), std::optional<std::string>("x"));
}

}  // namespace
}  // namespace hk
