// The command phi as the page calls it.
#include <gtest/gtest.h>

#include <cstdio>

#include "json_phi.h"
#include "shell/apoyo_app.h"

namespace hk {
namespace {

using prueba::AppDePrueba;

// The reply is compared as dumped text, so the order of the keys in each finding and the order of
// the findings are fixed along with the values. The column color gives no finding and is simply
// absent.
TEST(ComandoPhi, HallazgosEnJson) {
  AppDePrueba a;
  ASSERT_TRUE(a.llamar("abrir", {{"ruta", a.dir.escribir("p.csv",
                                                         "color,Patient Phone,Edad\nred,555-1234,40\n"
                                                         "blue,555-9876,91\n")}})
                  .contains("ok"));
  auto r = a.llamar("phi", {{"origen", "t1"}});
  ASSERT_TRUE(r.contains("ok")) << r;
  EXPECT_EQ(r["ok"].dump(),
            "[{\"columna\":\"Patient Phone\",\"categoria\":\"phone\",\"etiqueta\":\"Phone or fax number\","
            "\"sugerida\":\"remove\",\"confianza\":\"alta\",\"motivo\":\"The column name says phone\"},"
            "{\"columna\":\"Edad\",\"categoria\":\"age\",\"etiqueta\":\"Age\",\"sugerida\":\"age90\","
            "\"confianza\":\"media\",\"motivo\":\"Ages 90 and over must be grouped\"}]");
}

TEST(ComandoPhi, SinHallazgosYErrores) {
  AppDePrueba a;
  ASSERT_TRUE(a.llamar("abrir", {{"ruta", a.dir.escribir("c.csv", "color\nred\nblue\n")}}).contains("ok"));
  // A scan that finds nothing is a success with an empty array, not an error and not null.
  EXPECT_EQ(a.llamar("phi", {{"origen", "t1"}}), (json{{"ok", json::array()}}));
  EXPECT_EQ(a.llamar("phi", {{"origen", "t7"}}), (json{{"error", "No open file with id t7."}}));
  // No result table has been made in this session, so resultado is refused here although it is an
  // accepted origin once one exists.
  EXPECT_TRUE(a.llamar("phi", {{"origen", "resultado"}}).contains("error"));
  EXPECT_EQ(a.llamar("phi")["error"],
            "invalid args `origen` for command `phi`: command phi missing required key origen");
  // After this call even t1, which answered above, gets the fixed message, so this step must stay
  // last.
  a.envenenar_motor();
  EXPECT_EQ(a.llamar("phi", {{"origen", "t1"}})["error"], kMensajeEnvenenado);
}

TEST(ComandoPhi, PorElEjecutorDeComandos) {
  prueba::CarpetaTemporal dir;
  auto csv = dir.escribir("z.csv", "zip,color\n02134,red\n");
  // One command per line. The path is pasted into the JSON unescaped, so it must hold no quote or
  // backslash.
  auto entrada = dir.escribir("entrada.jsonl", "{\"cmd\":\"abrir\",\"args\":{\"ruta\":\"" + csv +
                                                   "\"}}\n{\"cmd\":\"phi\",\"args\":{\"origen\":\"t1\"}}\n");
  // The configuration folder is moved into the temporary folder, which keeps the run apart from
  // the user's own settings.
  std::string orden = "XDG_CONFIG_HOME='" + dir.ruta().string() + "' '" + std::string(HK_CMD) + "' < '" + entrada + "'";
  auto [estado, salida] = prueba::ejecutar_orden(orden);
  EXPECT_EQ(estado, 0);
  // The first line answers abrir; what follows must be exactly the one line of phi, with its
  // newline.
  auto fin = salida.find('\n');
  ASSERT_NE(fin, std::string::npos) << salida;
  EXPECT_EQ(salida.substr(fin + 1),
            "{\"ok\":[{\"columna\":\"zip\",\"categoria\":\"zip\",\"etiqueta\":\"ZIP code\",\"sugerida\":\"zip3\","
            "\"confianza\":\"alta\",\"motivo\":\"ZIP codes identify small areas\"}]}\n");
}

TEST(ComandoPhi, CadaAccionPorSuNombre) {
  Hallazgo h = nuevo_hallazgo("c", "zip", "ZIP code", Accion::zip3, "alta", "m");
  for (size_t i = 0; i < kNombresAccion.size(); ++i) {
    // The cast ties position to value: kNombresAccion must list the names in the order of the
    // enumerators, starting at 0.
    h.sugerida = static_cast<Accion>(i);
    EXPECT_EQ(hallazgo_a_json(h)["sugerida"], kNombresAccion[i]);
  }
  EXPECT_EQ(hallazgos_a_json({}).dump(), "[]");
}

}  // namespace
}  // namespace hk
