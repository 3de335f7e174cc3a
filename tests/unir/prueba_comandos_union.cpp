/*
 * Runs the join commands as a caller would, with JSON text in and JSON or error text out. Entorno
 * holds an App with two small open tables and a command table, and its llamar finds a command by
 * name, runs it and flattens the outcome to one string. The tests compare that string, or the JSON
 * parsed from it, with exact expectations, so key order and error wording are part of what is
 * checked. The last test calls leer_plan directly to see the defaults that the commands' answers
 * don't show.
 */
#include <gtest/gtest.h>

#include "comandos.h"
#include "json_registros.h"
#include "json_union.h"
#include "unir/apoyo_union.h"

namespace hk {
namespace {

using prueba::abrir_tabla;
using prueba::nueva_sesion;

// The two tables share only id 1; id 2 is alone on the left and id 3 on the right. The expected
// counts and samples in the tests below follow from that. The tables are opened before the session
// is moved into the App, because s must not be used afterwards.
struct Entorno {
  std::unique_ptr<App> app;
  TablaComandos tabla;

  Entorno() {
    Sesion s = nueva_sesion();
    abrir_tabla(s, "t1", "a.csv", {"id", "x"}, {{"1", "a"}, {"2", "b"}});
    abrir_tabla(s, "t2", "b.csv", {"id", "y"}, {{"1", "p"}, {"3", "q"}});
    app = std::make_unique<App>("/nada/preferencias.json", std::move(s), preferencias_de_fabrica());
    registrar_comandos_union(tabla);
  }

  // The answer's compact JSON text, or the error text.
  std::string llamar(const char* nombre, const char* args) {
    // An unregistered name gives its own text, which can't be confused with a command's error. The
    // arguments must be valid JSON, since json::parse throws on malformed text before the command
    // runs.
    const Comando* c = tabla.buscar(nombre);
    if (!c) return "sin comando";
    Respuesta r = (*c)(*app, json::parse(args));
    return r ? json_compacto(*r) : "error: " + r.error();
  }
};

TEST(ComandoAnalizar, SinPlanPerfilaTodasLasTablas) {
  Entorno e;
  // Three ways to ask for no joins: no plan, a null plan, and a plan without steps. Each still
  // profiles both tables and returns chequeos as an empty array.
  for (const char* args : {"{}", "{\"plan\":null}", "{\"plan\":{\"base\":\"t1\",\"pasos\":[]}}"}) {
    json r = json::parse(e.llamar("analizar", args));
    ASSERT_EQ(r["tablas"].size(), 2u) << args;
    EXPECT_EQ(r["tablas"][1]["id"], "t2");
    EXPECT_EQ(r["chequeos"], json::array());
  }
  std::string texto = e.llamar("analizar", "{}");
  // rfind with position 0 tests for a prefix, so the start of the answer is fixed to the letter
  // while the rest of the profile is left open.
  EXPECT_EQ(
      texto.rfind("{\"tablas\":[{\"id\":\"t1\",\"nombre\":\"a.csv\",\"filas\":2,\"columnas\":[{\"nombre\":\"id\","
                  "\"tipo\":\"integer\",\"descripcion\":\"Whole number\",\"total\":2,\"vacias\":0,\"distintos\":2,"
                  "\"formas\":{\"enteros\":2,\"ceros\":0,",
                  0),
      0u)
      << texto;
}

TEST(ComandoAnalizar, ConPlanUnChequeo) {
  Entorno e;
  json r = json::parse(e.llamar(
      "analizar",
      R"({"plan":{"base":"t1","pasos":[{"contra":"t1","tabla":"t2","tipo":"left","claves":[["id","id"]]}]}})"));
  ASSERT_EQ(r["tablas"].size(), 2u);
  ASSERT_EQ(r["chequeos"].size(), 1u);
  json c = r["chequeos"][0];
  // The expected names aren't in alphabetical order, so this also requires the json type to keep
  // keys in the order they were written.
  std::vector<std::string> claves;
  for (auto it = c.begin(); it != c.end(); ++it) claves.push_back(it.key());
  EXPECT_EQ(claves,
            (std::vector<std::string>{"paso", "contra", "tabla", "izq", "der", "estado", "avisos", "sugerida",
                                      "filas_izq", "unen_actual", "unen_sugerida", "filas_estimadas", "grande"}));
  EXPECT_EQ(c["estado"], "ok");
  // Of the two left rows only id 1 has a partner.
  EXPECT_EQ(c["unen_actual"], 1);
}

TEST(ComandoUnir, RespuestaCompletaEnOrden) {
  Entorno e;
  std::string texto = e.llamar(
      "unir",
      R"({"plan":{"base":"t1","pasos":[{"contra":"t1","tabla":"t2","tipo":"inner","claves":[{"izq":"id","der":"id"}]}],
                 "columnas":[{"tabla":"t1","columna":"x","nombre":"X"},["t2","y","Y"]]}})");
  // The plan mixes the object and array forms of keys and columns, and both must be understood.
  // The inner join keeps id 1 alone, hence one row, while ids 2 and 3 appear as the unmatched
  // samples.
  EXPECT_EQ(
      texto,
      "{\"filas\":1,\"columnas\":[\"X\",\"Y\"],\"fuentes\":[[\"t1\",\"x\"],[\"t2\",\"y\"]],\"pasos\":[{\"contra\":"
      "\"t1\",\"tabla\":\"t2\",\"filas_izq\":2,\"filas_der\":2,\"unidas_izq\":1,\"unidas_der\":1,\"solas_izq\":1,"
      "\"solas_der\":1,\"vacias_izq\":0,\"vacias_der\":0,\"repetidas_der\":0,\"filas_estimadas\":1,"
      "\"orden_fecha_izq\":null,\"orden_fecha_der\":null,\"sugerencias\":[],\"ejemplos_izq\":[\"2\"],"
      "\"ejemplos_der\":[\"3\"]}]}");
}

TEST(ComandoUnir, ErroresDeArgumentosYDelTrabajo) {
  Entorno e;
  // The first six cases fail while the plan is read and carry the "invalid args" prefix. The last
  // two are well formed and fail in the join itself, so only its message comes back. A plan given
  // as an array may stop after two elements, as ["t1",[]] shows, but one element is too short.
  struct Caso {
    const char* args;
    const char* error;
  } casos[] = {
      {"{}", "error: invalid args `plan` for command `unir`: command unir missing required key plan"},
      {R"({"plan":{"base":"t1"}})", "error: invalid args `plan` for command `unir`: missing field `pasos`"},
      {R"({"plan":["t1"]})",
       "error: invalid args `plan` for command `unir`: invalid length 1, expected struct Plan with 4 elements"},
      {R"({"plan":{"base":"t1","pasos":[],"permitir_grande":null}})",
       "error: invalid args `plan` for command `unir`: invalid type: null, expected a boolean"},
      {R"({"plan":{"base":"t1","pasos":[{"contra":"t1","tabla":"t2","tipo":"LEFT","claves":[]}]}})",
       "error: invalid args `plan` for command `unir`: unknown variant `LEFT`, expected one of `inner`, `left`, "
       "`right`, `full`"},
      {R"({"plan":{"base":"t1","pasos":[{"contra":"t1","tabla":"t2","tipo":"left","claves":[["id"]]}]}})",
       "error: invalid args `plan` for command `unir`: invalid length 1, expected struct Clave with 2 elements"},
      {R"({"plan":["t1",[]]})", "error: Choose a file to join with."},
      {R"({"plan":{"base":"t1","pasos":[{"contra":"t1","tabla":"t2","tipo":"left","claves":[]}]}})",
       "error: Join 1: choose the field to join on."},
  };
  for (const auto& c : casos) EXPECT_EQ(e.llamar("unir", c.args), c.error) << c.args;
}

TEST(LeerPlan, PorDefectoYClavesExtra) {
  // The step is an array without its cleanup element, so every cleanup stays off. The type is
  // written as an object with a null value, and the unknown key x is ignored.
  auto p = leer_plan(json::parse(
      R"({"base":"t1","pasos":[["t1","t2",{"full":null},[{"izq":"a","der":"b","x":1}]]],"columnas":null})"));
  ASSERT_TRUE(p.ok()) << p.error();
  // Leaving permitir_grande out means false, whereas an explicit null is rejected, as the error
  // cases above show. For columnas a null is accepted and means no choice was made.
  EXPECT_FALSE(p->permitir_grande);
  EXPECT_FALSE(p->columnas.has_value());
  ASSERT_EQ(p->pasos.size(), 1u);
  EXPECT_EQ(p->pasos[0].tipo, TipoUnion::full);
  EXPECT_EQ(p->pasos[0].limpieza, Limpieza{});
  EXPECT_EQ(p->pasos[0].claves[0].der, "b");
}

}  // namespace
}  // namespace hk
