/*
 * Runs the info_sistema command on a test application and compares its reply as compact JSON text,
 * so a changed key order or an extra member fails as surely as a wrong value. Two helpers are
 * checked first, with tables of cases: one cuts a kernel release down to three numbers, the other
 * takes a file's type from its name. The command tests then open tables and save preferences
 * through other commands, because the reply is built from that shared session and preference
 * state.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include "apoyo_app.h"
#include "info_sistema.h"
#include "json_registros.h"

namespace hk {
namespace {

using prueba::AppDePrueba;

TEST(InfoSistema, VersionDelNucleo) {
  struct Caso {
    const char *release, *version;
  } casos[] = {
      {"6.1.0-18-amd64", "6.1.0"}, {"5.10.0", "5.10.0"},  {"6.18.44-fc-v2836", "6.18.44"},
      {"6.1.0rc1", "6.1.0"},       {"4.19", "Unknown"},   {"4.19-generic", "Unknown"},
      {"6..1", "Unknown"},         {"v6.1.0", "Unknown"}, {"", "Unknown"},
      {"10.20.30.40", "10.20.30"},
  };
  for (const auto& c : casos) EXPECT_EQ(version_de_nucleo(c.release), c.version) << c.release;
}

// The type is the lower-cased text after the last dot, so "libro.tar.XLSX" gives "xlsx"; letters
// beyond ASCII are lowered too. A leading dot starts no extension, and a name that ends in a dot
// has none.
TEST(InfoSistema, TipoDeArchivo) {
  struct Caso {
    const char *nombre, *tipo;
  } casos[] = {
      {"Sales.CSV", "csv"},       {"datos", ""},    {".bashrc", ""},  {"..", ""}, {"a.b.", ""},
      {"libro.tar.XLSX", "xlsx"}, {"ÉTÉ.ÑU", "ñu"}, {"x.dbf", "dbf"},
  };
  for (const auto& c : casos) EXPECT_EQ(tipo_de_archivo(c.nombre), c.tipo) << c.nombre;
}

TEST(InfoSistema, SinArchivosYConLasPreferenciasDeFabrica) {
  AppDePrueba a;
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
#if defined(__aarch64__)
  const std::string arch = "aarch64";
#else
  const std::string arch = "x86_64";
#endif
  auto r = a.llamar("info_sistema", {{"nombres", true}});
  ASSERT_TRUE(r.contains("ok")) << r;
  // Every object's keys in sorted order.
  EXPECT_EQ(json_compacto(r["ok"]),
            "{\"app\":\"Halvenkit Data\",\"arch\":\"" + arch +
                "\","
                "\"open_files\":[],\"os\":\"Linux\",\"os_version\":\"" +
                version_de_nucleo(u.release) +
                "\",\"settings\":{\"auto_updates\":true,\"csv_separator\":\",\",\"join_type\":\"left\","
                "\"preview_rows\":1000,\"theme\":\"system\"},\"version\":\"0.3.10\"}");
  // The comparison above calls version_de_nucleo for its expected text, so it would also pass if
  // both sides said "Unknown". This line demands a real version.
  EXPECT_NE(r["ok"]["os_version"], "Unknown");
}

TEST(InfoSistema, ArchivosAbiertosConYSinNombres) {
  AppDePrueba a;
  ASSERT_TRUE(a.llamar("abrir", {{"ruta", a.dir.escribir("Sales.CSV", "a;b;c\n1;2;3\n4;5;6\n")}}).contains("ok"));
  {
    // The guard lives only in this block, so the session is free again when info_sistema needs it.
    // The pushed table has a name without an extension and a path that must not show up in the
    // reply.
    auto g = bloquear_sesion(*a.app);
    ASSERT_TRUE(g);
    (*g)->abiertas.push_back(Tabla{"t9", "sin extension", "/datos/privados/sin extension", std::nullopt, {"x"}, 7});
  }
  // These details go into the saved preferences, so that the search at the end has something it
  // could find.
  Contacto contacto{"Ana Pérez", "ana@example.org", "555-0101"};
  ASSERT_TRUE(
      a.llamar("guardar_preferencias",
               {{"p",
                 {{"csv", {{"separador", "\t"}}},
                  {"tema", "dark"},
                  {"filas_vista", 5000},
                  {"tipo_union", "inner"},
                  {"actualizar_auto", false},
                  {"contacto",
                   {{"nombre", contacto.nombre}, {"correo", contacto.correo}, {"telefono", contacto.telefono}}}}}})
          .contains("ok"));

  auto con = a.llamar("info_sistema", {{"nombres", true}})["ok"];
  EXPECT_EQ(json_compacto(con["open_files"]), R"([{"columns":3,"name":"Sales.CSV","rows":2,"type":"csv"},)"
                                              R"({"columns":1,"name":"sin extension","rows":7,"type":""}])");
  EXPECT_EQ(json_compacto(con["settings"]),
            R"({"auto_updates":false,"csv_separator":"\t","join_type":"inner","preview_rows":5000,"theme":"dark"})");

  auto sin = a.llamar("info_sistema", {{"nombres", false}})["ok"];
  EXPECT_EQ(json_compacto(sin["open_files"]),
            R"([{"columns":3,"rows":2,"type":"csv"},{"columns":1,"rows":7,"type":""}])");
  // Never a path, the salt or the contact details; names only when allowed.
  std::string texto = json_compacto(sin);
  // The temporary guard lasts until the end of this statement, so the salt is copied while the
  // session is still held.
  std::string sal = (*bloquear_sesion(*a.app))->sal;
  for (const std::string& secreto : {a.dir.ruta().string(), std::string("/datos/privados"), sal, contacto.nombre,
                                     contacto.correo, contacto.telefono, std::string("Sales")})
    EXPECT_EQ(texto.find(secreto), std::string::npos) << secreto;
}

TEST(InfoSistema, CerrojosEnvenenadosYArgumentos) {
  AppDePrueba a;
  ASSERT_TRUE(a.llamar("abrir", {{"ruta", a.dir.escribir("x.csv", "a\n1\n")}}).contains("ok"));
  ASSERT_TRUE(a.llamar("guardar_preferencias", {{"p", {{"tema", "dark"}}}}).contains("ok"));
  a.envenenar_motor();
  // Throwing while the guard is held makes its destructor run during unwinding, which is what
  // poisons the preferences lock. The exception has then done its work and is dropped.
  try {
    auto g = a.app->prefs.tomar();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  auto r = a.llamar("info_sistema", {{"nombres", true}});
  ASSERT_TRUE(r.contains("ok")) << r;
  // With both locks poisoned the command still succeeds, but reports no open files and the factory
  // theme, although x.csv was opened and "dark" was saved above.
  EXPECT_EQ(r["ok"]["open_files"], json::array());
  EXPECT_EQ(r["ok"]["settings"]["theme"], "system");

  EXPECT_EQ(a.llamar("info_sistema")["error"],
            "invalid args `nombres` for command `info_sistema`: command info_sistema missing required key nombres");
  // The text "true" is not converted to a boolean.
  EXPECT_EQ(a.llamar("info_sistema", {{"nombres", "true"}})["error"],
            "invalid args `nombres` for command `info_sistema`: invalid type: string \"true\", expected a boolean");
}

}  // namespace
}  // namespace hk
