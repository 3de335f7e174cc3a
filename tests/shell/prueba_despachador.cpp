/*
 * Drives the dispatcher through AppDePrueba::llamar, which takes a command name and JSON arguments
 * and answers with an object holding "ok", "error" or "handled": false. Open files and preferences
 * live in the app object, so the order of calls within a test matters: successive openings are
 * numbered t1, t2 and so on, and later calls use those ids. The other tests make the engine or the
 * preferences lock fail, check what reaches the disk, and run the command program through a shell
 * with one JSON command per line.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "apoyo_app.h"
#include "app.h"
#include "base/archivos.h"
#include "base/error_so.h"
#include "comandos.h"
#include "entrada_json.h"

namespace hk {
namespace {

using prueba::AppDePrueba;

// Names match to the letter: a capital or a trailing space makes another name. An unknown name is
// reported as not handled, which is distinct from an error in a known command.
TEST(Despachador, NombresExactos) {
  AppDePrueba a;
  EXPECT_EQ(a.llamar("Abrir", {{"ruta", "x"}}), (json{{"handled", false}}));
  EXPECT_EQ(a.llamar("abrir ", {{"ruta", "x"}}), (json{{"handled", false}}));
  EXPECT_EQ(a.llamar("exportar_todo"), (json{{"handled", false}}));
}

TEST(Despachador, ArgumentosDeAbrir) {
  AppDePrueba a;
  auto ruta = a.dir.escribir("x.csv", "a\n1\n");
  EXPECT_EQ(a.llamar("abrir", {{"ruta", ruta}})["ok"]["hoja"], json(nullptr));
  // A null hoja counts as one left out. The id is t2 because the opening just above took t1.
  EXPECT_EQ(a.llamar("abrir", {{"ruta", ruta}, {"hoja", nullptr}})["ok"]["id"], "t2");
  EXPECT_EQ(a.llamar("abrir", {{"ruta", ruta}, {"hoja", 3}})["error"],
            "invalid args `hoja` for command `abrir`: invalid type: integer `3`, expected a string");
  EXPECT_EQ(a.llamar("abrir")["error"],
            "invalid args `ruta` for command `abrir`: command abrir missing required key ruta");
  // Still t3: the two calls refused for their arguments used up no number.
  EXPECT_EQ(a.llamar("abrir", {{"ruta", ruta}})["ok"]["id"], "t3");
}

TEST(Despachador, VistaUsaLasFilasDeLasPreferencias) {
  AppDePrueba a;
  // One header line and 5000 data rows, so the total is 5000 and not 5001.
  std::string bytes = "n\n";
  for (int i = 0; i < 5000; ++i) bytes += std::to_string(i) + "\n";
  auto t = a.llamar("abrir", {{"ruta", a.dir.escribir("n.csv", bytes)}});
  ASSERT_EQ(t["ok"]["filas"], 5000);
  auto v = a.llamar("vista", {{"id", "t1"}});
  // Nothing has been saved yet, so the default of 1000 rows applies, while total still counts the
  // whole table.
  EXPECT_EQ(v["ok"]["filas"].size(), 1000u);
  EXPECT_EQ(v["ok"]["total"], 5000);
  // The object names just one field, which is enough. The next vista of the same open table
  // already uses the new limit, without opening it again.
  ASSERT_TRUE(a.llamar("guardar_preferencias", {{"p", {{"filas_vista", 100}}}}).contains("ok"));
  EXPECT_EQ(a.llamar("vista", {{"id", "t1"}})["ok"]["filas"].size(), 100u);
  EXPECT_EQ(a.llamar("cerrar", {{"id", "t1"}}), (json{{"ok", nullptr}}));
  EXPECT_EQ(a.llamar("vista", {{"id", "t1"}})["error"], "No open file with id t1.");
}

// These commands give fixed answers, but their arguments are checked first: guardar_instantanea
// without html reports the missing key, not "no disponible".
TEST(Despachador, GanchosInertes) {
  AppDePrueba a;
  EXPECT_EQ(a.llamar("registrar", {{"texto", "x"}}), (json{{"ok", nullptr}}));
  EXPECT_TRUE(a.llamar("registrar").contains("error"));
  EXPECT_EQ(a.llamar("guardar_instantanea", {{"nombre", "a"}, {"html", "b"}}), (json{{"error", "no disponible"}}));
  EXPECT_EQ(
      a.llamar("guardar_instantanea", {{"nombre", "a"}})["error"],
      "invalid args `html` for command `guardar_instantanea`: command guardar_instantanea missing required key html");
  EXPECT_EQ(a.llamar("historia_instantaneas"), (json{{"ok", ""}}));
  EXPECT_EQ(a.llamar("autoprueba"), (json{{"ok", false}}));
  EXPECT_EQ(a.llamar("autoprueba_update"), (json{{"ok", false}}));
}

TEST(Despachador, MotorEnvenenado) {
  AppDePrueba a;
  auto ruta = a.dir.escribir("x.csv", "a\n1\n");
  ASSERT_TRUE(a.llamar("abrir", {{"ruta", ruta}}).contains("ok"));
  // From here on, commands that need the engine answer with the poison message, even for t1, which
  // was open. Those that do without it, such as preferencias, go on working.
  a.envenenar_motor();
  EXPECT_EQ(a.llamar("vista", {{"id", "t1"}})["error"], kMensajeEnvenenado);
  EXPECT_EQ(a.llamar("abrir", {{"ruta", ruta}})["error"], kMensajeEnvenenado);
  EXPECT_TRUE(a.llamar("preferencias").contains("ok"));
  EXPECT_TRUE(a.llamar("archivos_iniciales").contains("ok"));
}

TEST(Despachador, UnFalloDentroDelTrabajoEnvenenaYResponde) {
  AppDePrueba a;
  // The exception leaves con_motor and also poisons the engine. No file was ever opened here, so
  // the poison message for t1 below shows that this check comes before the search for the id.
  EXPECT_THROW(con_motor(
                   *a.app, [](Sesion&) -> Resultado<int> { throw std::logic_error("x"); }, [](int) { return json(1); }),
               std::logic_error);
  EXPECT_EQ(a.llamar("cerrar", {{"id", "t1"}})["error"], kMensajeEnvenenado);
}

TEST(Despachador, SinMemoriaEnElTrabajoRespondeYElMotorSigue) {
  // Running out of memory is a failure like any other, with our own sentence: the next
  // command opens and shows a file.
  AppDePrueba a;
  // Unlike the logic_error above, bad_alloc doesn't get out of con_motor: it becomes a failed
  // result with its own type and text, and the engine isn't poisoned.
  auto r = con_motor(
      *a.app, [](Sesion&) -> Resultado<int> { throw std::bad_alloc(); }, [](int) { return json(1); });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.tipo(), TipoFallo::sin_memoria);
  EXPECT_EQ(r.error(), kMensajeSinMemoria);
  ASSERT_TRUE(a.llamar("abrir", {{"ruta", a.dir.escribir("x.csv", "a\n1\n")}}).contains("ok"));
  // The header isn't among the rows, and the cell comes back as the text "1", not as a number.
  EXPECT_EQ(a.llamar("vista", {{"id", "t1"}})["ok"]["filas"], json::array({json::array({"1"})}));
}

TEST(GuardarPreferencias, GuardaSaneaYCreaLaCarpeta) {
  AppDePrueba a;
  json p = {{"filas_vista", 5000}, {"csv", {{"separador", ";"}}}};
  auto r = a.llamar("guardar_preferencias", {{"p", p}});
  ASSERT_TRUE(r.contains("ok")) << r;
  EXPECT_EQ(r["ok"]["filas_vista"], 5000);
  EXPECT_EQ(r["ok"]["csv"]["separador"], ";");
  // The answer to a save is the record as cleaned up, and the app must now hold that same record
  // in memory.
  EXPECT_EQ(a.llamar("preferencias")["ok"], r["ok"]);
  struct stat st {};
  ASSERT_EQ(::stat(a.app->ruta_preferencias.c_str(), &st), 0);
  // The mask drops the file type bits. The file must be readable and writable by its owner alone,
  // and its folder open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(a.app->ruta_preferencias.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Reads the file directly, without the app's copy in memory, to show that the values reached the
  // disk.
  auto leido = cargar_preferencias(a.app->ruta_preferencias);
  EXPECT_EQ(leido.filas_vista, 5000u);
  EXPECT_EQ(leido.csv.separador, U';');
  // A separator outside the four is saved as ",".
  auto letra = a.llamar("guardar_preferencias", {{"p", {{"csv", {{"separador", "x"}}}}}});
  EXPECT_EQ(letra["ok"]["csv"]["separador"], ",");
  EXPECT_EQ(a.llamar("guardar_preferencias", {{"p", 5}})["error"],
            "invalid args `p` for command `guardar_preferencias`: invalid type: integer `5`, expected struct "
            "Preferencias");
}

TEST(GuardarPreferencias, UnaEscrituraFallidaNoCambiaNada) {
  AppDePrueba a;
  ASSERT_TRUE(a.llamar("guardar_preferencias", {{"p", {{"tema", "dark"}}}}).contains("ok"));
  std::string antes = prueba::leer_todo(a.app->ruta_preferencias);
  // The folder refuses the new file beside the old one (as a read-only folder does, also for
  // root, who may write anywhere).
  inyectar_fallos_archivo([](PasoArchivo p) { return p == PasoArchivo::abrir ? EACCES : 0; });
  auto r = a.llamar("guardar_preferencias", {{"p", {{"tema", "light"}}}});
  // The hook isn't tied to an app, so it must be cleared here, or the save in b below would fail
  // with EACCES before it reached the rename.
  inyectar_fallos_archivo(nullptr);
  ASSERT_TRUE(r.contains("error")) << r;
  EXPECT_EQ(r["error"], "Can't save your preferences: " + error_so(EACCES)) << r;
  EXPECT_EQ(a.llamar("preferencias")["ok"]["tema"], "dark");
  EXPECT_EQ(prueba::leer_todo(a.app->ruta_preferencias), antes);
  // The target is a folder: the rename over it fails, and the old preferences stay in force.
  AppDePrueba b;
  std::filesystem::create_directories(b.app->ruta_preferencias);
  auto f = b.llamar("guardar_preferencias", {{"p", {{"tema", "light"}}}});
  ASSERT_TRUE(f.contains("error")) << f;
  EXPECT_EQ(f["error"].get<std::string>().rfind("Can't save your preferences: ", 0), 0u) << f;
  // Nothing was saved in b before, so the preferences in force are the defaults, with tema
  // "system".
  EXPECT_EQ(b.llamar("preferencias")["ok"]["tema"], "system");
  // The new file written beside the target must be gone after the failed rename: the folder at the
  // target path is the one entry allowed.
  for (const auto& e : std::filesystem::directory_iterator(b.app->ruta_preferencias.parent_path()))
    EXPECT_EQ(e.path().filename(), "preferencias.json") << "left behind: " << e.path();
}

TEST(GuardarPreferencias, CerrojoEnvenenadoRespondeErrorInterno) {
  AppDePrueba a;
  try {
    // The guard is destroyed while the exception unwinds, and that is what poisons the lock.
    auto g = a.app->prefs.tomar();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(a.llamar("preferencias")["ok"]["tema"], "system");
  // Reading gets past the poisoned lock, saving doesn't. The error comes after the file was
  // written, so the disk holds "dark" although the command failed.
  EXPECT_EQ(a.llamar("guardar_preferencias", {{"p", {{"tema", "dark"}}}})["error"], "Internal error.");
  // The file holds the new record for the next start.
  EXPECT_EQ(cargar_preferencias(a.app->ruta_preferencias).tema, "dark");
}

TEST(EjecutorDeComandos, LineasDeEntradaYSalida) {
  prueba::CarpetaTemporal dir;
  auto entrada = dir.escribir("entrada.jsonl",
                              "{\"cmd\":\"archivos_iniciales\"}\n"
                              "{\"cmd\":\"Abrir\",\"args\":{}}\n"
                              "{\"cmd\":\"vista\",\"args\":{\"id\":\"t9\"}}\n"
                              "no json\n" +
                                  // Nested far deeper than any command, then a line far longer:
                                  // each is refused and the runner goes on.
                                  std::string(50000, '[') + "\n" + std::string(kLargoMaximoEntrada + 10, ' ') +
                                  "\n{\"cmd\":\"Abrir\"}\n");
  // XDG_CONFIG_HOME points into the scratch folder so that the run doesn't use the preferences of
  // whoever runs the tests. The paths stand in single quotes for the shell, so they must not
  // contain one.
  std::string orden = "XDG_CONFIG_HOME='" + dir.ruta().string() + "' '" + std::string(HK_CMD) +
                      "' uno.csv -x '' dos.csv < '" + entrada + "'";
  auto [estado, salida] = prueba::ejecutar_orden(orden);
  EXPECT_EQ(estado, 0);
  // Seven lines in, seven answers out, in the same order; a refused line neither ends the run nor
  // changes the exit status. Of the arguments, "-x" is left out of the initial files, while the
  // empty one is kept.
  EXPECT_EQ(salida,
            "{\"ok\":[\"uno.csv\",\"\",\"dos.csv\"]}\n"
            "{\"handled\":false}\n"
            "{\"error\":\"No open file with id t9.\"}\n"
            "{\"error\":\"The command is not valid JSON.\"}\n"
            "{\"error\":\"The command is nested too deeply: the limit is 128 levels.\"}\n"
            "{\"error\":\"The command is too long: the limit is 16 MB.\"}\n"
            "{\"handled\":false}\n");
}

}  // namespace
}  // namespace hk

namespace hk {
namespace {

TEST(Despachador, HojasYAbrirParaCadaFormatoDeLibro) {
  AppDePrueba a;
  const std::string f = std::string(HK_DIR_PRUEBAS) + "/leer/fixtures/";
  struct Caso {
    std::string archivo, hoja_elegida;
  } casos[] = {
      {"varias.xlsx", "Cincuenta"}, {"libro.xlsb", "Tercera"}, {"libro.xls", "Tercera"}, {"tipos.ods", "Datos"}};
  for (const auto& c : casos) {
    // The extension counts in any case, for the sheet list as for the opening.
    auto copia = (a.dir.ruta() / ("COPIA-" + c.archivo)).string();
    // Uppercases from the last dot on, so "COPIA-libro.xlsb" becomes "COPIA-libro.XLSB" and the
    // rest of the path stays valid.
    auto punto = copia.rfind('.');
    for (size_t i = punto; i < copia.size(); ++i) copia[i] = static_cast<char>(std::toupper(copia[i]));
    std::filesystem::copy_file(f + c.archivo, copia);
    auto hojas = a.llamar("hojas", {{"ruta", copia}});
    ASSERT_TRUE(hojas.contains("ok")) << c.archivo << ": " << hojas;
    auto t = a.llamar("abrir", {{"ruta", copia}});
    ASSERT_TRUE(t.contains("ok")) << c.archivo << ": " << t;
    // With no sheet named, the opening picks hoja_elegida. Below, the first name from the hojas
    // list is passed explicitly and must be the one opened.
    EXPECT_EQ(t["ok"]["hoja"], c.hoja_elegida) << c.archivo;
    auto primera = hojas["ok"][0].get<std::string>();
    auto nombrada = a.llamar("abrir", {{"ruta", copia}, {"hoja", primera}});
    ASSERT_TRUE(nombrada.contains("ok")) << c.archivo << ": " << nombrada;
    EXPECT_EQ(nombrada["ok"]["hoja"], primera);
  }
  EXPECT_EQ(a.llamar("hojas", {{"ruta", f + "hacer_libros.py"}})["error"], "Cannot detect file format");
  auto bomba = a.llamar("abrir", {{"ruta", f + "bomba.xlsx"}});
  ASSERT_TRUE(bomba.contains("error"));
  // Failed openings use up no number.
  EXPECT_EQ(a.llamar("abrir", {{"ruta", f + "tipos.ods"}})["ok"]["id"], "t9");
}

}  // namespace
}  // namespace hk
