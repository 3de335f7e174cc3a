// A header cell that holds a NUL character: its column is named with U+FFFD in the NUL's
// place, and every tool works on the table as the page calls it; values keep their NULs.
#include <gtest/gtest.h>

#include <string>

#include "shell/apoyo_app.h"

namespace hk {
namespace {

using prueba::AppDePrueba;

// U+FFFD is what stands in the column name where the header cell had its NUL; the tools are called
// with this name.
const std::string kNombre = "na\uFFFDme";

// Opens two tables with the same odd header, runs a series of commands that must all accept the
// replaced name, and then looks at what some of them returned or wrote.
TEST(NombresConNul, CadaHerramientaTrabajaSobreLaTabla) {
  AppDePrueba a;
  // The length is given because a string built from a plain C string would end at the NUL in the
  // header.
  const std::string viejo("id,na\0me,edad\n1,x,95\n2,y\0z,40\n", 29);
  const std::string nuevo("id,na\0me,edad\r\n1,x,96\r\n3,w,40\r\n", 32);
  // The opening order gives the tables their ids, t1 for v.csv and t2 for n.csv, which the plans
  // below rely on.
  for (const auto& [archivo, bytes] : {std::pair{"v.csv", viejo}, std::pair{"n.csv", nuevo}}) {
    json t = a.llamar("abrir", {{"ruta", a.dir.escribir(archivo, bytes)}});
    ASSERT_TRUE(t.contains("ok")) << t;
    EXPECT_EQ(t["ok"]["columnas"], json::array({"id", kNombre, "edad"}));
  }
  // Both sides of the key pair use the replaced name, so the join has to find the column by it in
  // both tables.
  const json claves = json::array({{{"izq", kNombre}, {"der", kNombre}}});
  const json plan_union = {
      {"base", "t1"},
      {"pasos", json::array({{{"contra", "t1"}, {"tabla", "t2"}, {"tipo", "full"}, {"claves", claves}}})}};
  const json mascara = json::array({{{"origen", "id"}, {"nombre", "id"}, {"accion", "keep"}},
                                    {{"origen", kNombre}, {"nombre", kNombre}, {"accion", "mask"}},
                                    {{"origen", "edad"}, {"nombre", "edad"}, {"accion", "age90"}}});
  const auto ruta = [&](const char* nombre) { return (a.dir.ruta() / nombre).string(); };
  // The order of the cases matters: "unir" must run before "resultado" can be viewed, and the
  // exports write the files that are read back further down.
  struct Caso {
    std::string cmd;
    json args;
  } casos[] = {
      {"vista", {{"id", "t1"}}},
      {"analizar", json::object()},
      {"analizar", {{"plan", plan_union}}},
      {"phi", {{"origen", "t1"}}},
      {"unir", {{"plan", plan_union}}},
      {"vista", {{"id", "resultado"}}},
      {"exportar", {{"ruta", ruta("union.csv")}}},
      {"comparar", {{"plan", {{"viejo", "t1"}, {"nuevo", "t2"}, {"claves", claves}}}}},
      {"comparar",
       {{"plan", {{"viejo", "t1"}, {"nuevo", "t2"}, {"claves", json::array({{{"izq", "id"}, {"der", "id"}}})}}}}},
      {"previa_mask", {{"origen", "t1"}, {"columnas", mascara}}},
      {"exportar", {{"ruta", ruta("tabla.csv")}, {"origen", "t1"}}},
      {"exportar", {{"ruta", ruta("tabla.xlsx")}, {"origen", "t1"}}},
      {"exportar", {{"ruta", ruta("mascara.csv")}, {"origen", "t1"}, {"herramienta", "mask"}, {"columnas", mascara}}},
  };
  for (const auto& c : casos) {
    json r = a.llamar(c.cmd, c.args);
    EXPECT_TRUE(r.contains("ok")) << c.cmd << " " << c.args.dump() << ": " << r;
  }

  // The names as the tools give them, and the values with their NULs.
  json v = a.llamar("vista", {{"id", "t1"}});
  EXPECT_EQ(v["ok"]["columnas"], json::array({"id", kNombre, "edad"}));
  // Only header cells have their NUL replaced. The second row's middle value still holds all three
  // of its bytes.
  EXPECT_EQ(v["ok"]["filas"][1][1], std::string("y\0z", 3));
  json p = a.llamar("previa_mask", {{"origen", "t1"}, {"columnas", mascara}});
  // The first row is 1, x, 95: "keep" leaves the 1, "mask" turns x into a bullet and "age90" turns
  // 95 into "90+".
  EXPECT_EQ(p["ok"]["filas"][0], json::array({"1", "\u2022", "90+"}));
  // The export starts with a UTF-8 byte order mark, ends its lines with a bare newline and writes
  // the NUL of the value back unchanged.
  EXPECT_EQ(prueba::leer_todo(ruta("tabla.csv")),
            "\xEF\xBB\xBFid," + kNombre + ",edad\n1,x,95\n2," + std::string("y\0z", 3) + ",40\n");
  const std::string encabezado = "\xEF\xBB\xBFid," + kNombre + ",edad\n";
  // Only the header of the masked file is compared here.
  EXPECT_EQ(prueba::leer_todo(ruta("mascara.csv")).substr(0, encabezado.size()), encabezado);
}

}  // namespace
}  // namespace hk
