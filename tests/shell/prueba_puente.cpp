/*
 * Sends message texts to the bridge as the window would and compares the reply texts. A message
 * names either a command, which runs on the test application, or a service, such as a file dialog.
 * The fixture joins an application, its context and dialogs with fixed answers. Its enviar method
 * passes a text through atender_mensaje and wraps the result as the page would get it. The dialogs
 * answer inside the call, so the reply is there when atender_mensaje returns.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "apoyo_app.h"
#include "puente.h"

namespace hk {
namespace {

// Dialogs that note what they were asked and answer fixed values.
struct DialogosFijos : Dialogos {
  // Holds the last noted request, so a test can see what the bridge made of the message. The
  // folder dialog notes nothing and leaves it as it was.
  json pedido;
  void abrir(const PedidoAbrir& p, std::function<void(Resultado<std::vector<std::string>>)> fin) override {
    json f = json::array();
    // Since f is an array, the pair is appended as an array of its own: name "Data" with two
    // extensions becomes ["Data",["csv","xlsx"]].
    for (const auto& x : p.filtros) f.push_back({x.nombre, x.extensiones});
    pedido = {{"titulo", p.titulo.value_or("-")}, {"filtros", f}, {"multiple", p.multiple}};
    fin(std::vector<std::string>{"/a b.csv", "/c.csv"});
  }
  void guardar(const PedidoGuardar& p, std::function<void(Resultado<std::optional<std::string>>)> fin) override {
    pedido = {{"nombre", p.nombre}, {"filtros", p.filtros.size()}};
    // An empty optional means that no file was chosen; the page receives it as null.
    fin(std::optional<std::string>());
  }
  void carpeta(const PedidoCarpeta&, std::function<void(Resultado<std::optional<std::string>>)> fin) override {
    fin(std::optional<std::string>("/tmp/x"));
  }
  void preguntar(const PedidoPreguntar& p, std::function<void(Resultado<bool>)> fin) override {
    pedido = {{"mensaje", p.mensaje}, {"tipo", p.tipo}, {"aceptar", p.aceptar}, {"cancelar", p.cancelar}};
    fin(true);
  }
};

// Each test gets a fresh fixture, so table ids start again at t1 and no noted request carries
// over.
struct Puente : ::testing::Test {
  prueba::AppDePrueba a;
  ContextoApp c = construir_contexto();
  DialogosFijos d;
  // The window's reply text of one message, checking that it came exactly once.
  std::string enviar(std::string_view texto, std::string_view ventana = "main") {
    // The callback writes to these locals by reference, so the answer has to arrive before
    // atender_mensaje returns. Counting the calls catches both a missing and a doubled answer.
    int veces = 0;
    std::string r;
    atender_mensaje(*a.app, c, ventana, d, texto, [&](Resultado<std::string> x) {
      ++veces;
      r = respuesta_ventana(x);
    });
    EXPECT_EQ(veces, 1) << texto;
    return r;
  }
};

// A command without "args" is treated as one with empty args, and command names are
// case-sensitive. The last case checks only that the reply starts as an error.
TEST_F(Puente, Comandos) {
  EXPECT_EQ(enviar(R"({"cmd":"archivos_iniciales","args":{}})"), R"({"ok":[]})");
  EXPECT_EQ(enviar(R"({"cmd":"archivos_iniciales"})"), R"({"ok":[]})");
  EXPECT_EQ(enviar(R"({"cmd":"cerrar","args":{"id":"t9"}})"), R"({"error":"No open file with id t9."})");
  EXPECT_EQ(enviar(R"({"cmd":"Cerrar","args":{}})"), R"({"error":"unknown command \"Cerrar\""})");
  EXPECT_EQ(enviar(R"({"cmd":"registrar","args":{}})").rfind(R"({"error":)", 0), 0u);
}

// The checks go from the outside in: valid JSON in valid UTF-8, then an object that names a
// command or service, then the types of its members, and last whether the name is known.
TEST_F(Puente, MensajesMalFormados) {
  struct Caso {
    const char* texto;
    const char* error;
  } casos[] = {
      {"", "The command is not valid JSON."},
      {"{", "The command is not valid JSON."},
      {"\"\xff\"", "The command is not valid JSON."},
      {"[1]", "a message is a JSON object {\"cmd\": NAME, \"args\": {...}}"},
      {"{}", "a message is a JSON object {\"cmd\": NAME, \"args\": {...}}"},
      {R"({"cmd":5})", "invalid cmd: invalid type: integer `5`, expected a string"},
      {R"({"cmd":"vista","args":[1]})", "invalid args: invalid type: sequence, expected a map"},
      {R"({"servicio":"borrar_todo"})", "unknown service \"borrar_todo\""},
  };
  for (const auto& k : casos) {
    // A reply without an error reads as an empty text here, which matches none of the expected
    // messages.
    json r = json::parse(enviar(k.texto));
    EXPECT_EQ(r.value("error", ""), k.error) << k.texto;
  }
}

// The first text has 200 levels, over the limit of 128. The second has 102, the message object,
// its args and 100 arrays, so it runs, and the unknown argument "y" is ignored.
TEST_F(Puente, MensajeDemasiadoHondo) {
  std::string t = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(json::parse(enviar(t))["error"], "The command is nested too deeply: the limit is 128 levels.");
  std::string bien =
      R"({"cmd":"registrar","args":{"texto":"x","y":)" + std::string(100, '[') + std::string(100, ']') + "}}";
  EXPECT_EQ(enviar(bien), R"({"ok":null})");
}

// The noted request shows that the title, filters and button texts reach the dialog unchanged, and
// the reply shows the dialog's answer as JSON.
TEST_F(Puente, Servicios) {
  EXPECT_EQ(enviar(R"({"servicio":"version"})"), R"({"ok":"0.3.10"})");
  EXPECT_EQ(
      enviar(
          R"({"servicio":"abrir","titulo":"Open","filtros":[{"nombre":"Data","extensiones":["csv","xlsx"]}],"multiple":true})"),
      R"({"ok":["/a b.csv","/c.csv"]})");
  EXPECT_EQ(d.pedido.dump(), R"({"titulo":"Open","filtros":[["Data",["csv","xlsx"]]],"multiple":true})");
  EXPECT_EQ(enviar(R"({"servicio":"guardar","nombre":"result.csv","filtros":[]})"), R"({"ok":null})");
  EXPECT_EQ(d.pedido.dump(), R"({"nombre":"result.csv","filtros":0})");
  EXPECT_EQ(enviar(R"({"servicio":"carpeta"})"), R"({"ok":"/tmp/x"})");
  EXPECT_EQ(
      enviar(
          R"({"servicio":"preguntar","mensaje":"Sure?","tipo":"warning","aceptar":"Join anyway","cancelar":"Back"})"),
      R"({"ok":true})");
  EXPECT_EQ(d.pedido.dump(), R"({"mensaje":"Sure?","tipo":"warning","aceptar":"Join anyway","cancelar":"Back"})");
}

TEST_F(Puente, ExisteNombraLasRutasQueYaExisten) {
  prueba::CarpetaTemporal scratch;
  const auto& dir = scratch.ruta();
  std::filesystem::create_directories(dir / "carpeta");
  std::ofstream(dir / "a.xlsx") << "x";
  // The link points to nothing. It must still be reported, because the name itself is taken in the
  // folder.
  std::filesystem::create_symlink(dir / "nada", dir / "enlace roto.xlsx");
  json rutas = {(dir / "a.xlsx").string(), (dir / "b.xlsx").string(), (dir / "carpeta").string(),
                (dir / "enlace roto.xlsx").string(), ""};
  json pedido = {{"servicio", "existe"}, {"rutas", rutas}};
  json r = json::parse(enviar(pedido.dump()));
  // The reply keeps the order asked for: the file, the folder and the broken link stay, while the
  // missing file and the empty path drop out.
  EXPECT_EQ(r["ok"], json({rutas[0], rutas[2], rutas[3]}));
  EXPECT_EQ(enviar(R"({"servicio":"existe","rutas":[]})"), R"({"ok":[]})");
  EXPECT_EQ(enviar(R"({"servicio":"existe"})"), R"({"error":"missing field `rutas`"})");
  EXPECT_EQ(enviar(R"({"servicio":"existe","rutas":"a"})").rfind(R"({"error":"invalid rutas: )", 0), 0u);
  EXPECT_EQ(enviar(R"({"servicio":"existe","rutas":[]})", "otra"),
            R"({"error":"the service \"existe\" is not allowed"})");
}

// A NUL inside a path would end it for the system: "notes.txt\0.csv" passes as a CSV name and
// names notes.txt. Every command and service that takes a path refuses it before anything else.
TEST_F(Puente, RutasConNulSeRechazan) {
  prueba::CarpetaTemporal scratch;
  const auto& dir = scratch.ruta();
  // These two files are the ones a path cut at its NUL would reach, so any write that slipped
  // through would destroy their "precious" text.
  const std::string notas = (dir / "notes.txt").string(), libro = (dir / "X").string();
  scratch.escribir("notes.txt", "precious");
  scratch.escribir("X", "precious");
  // With a real table open as t1, the exports below have a valid source and can fail only because
  // of their path.
  ASSERT_EQ(a.llamar("abrir", {{"ruta", scratch.escribir("datos.csv", "a,b\n1,2\n")}})["ok"]["id"], "t1");
  // The NUL is added as a one-character string, since appending a plain literal would stop at it.
  const std::string csv = notas + std::string(1, '\0') + ".csv", xlsx = libro + std::string(1, '\0') + ".xlsx";
  const json enmascarar = json::parse(R"([{"origen":"a","nombre":"a","accion":"keep"}])");
  // The second "existe" message has a good path before the bad one: the whole request must fail,
  // not just that entry.
  const json mensajes[] = {
      {{"cmd", "abrir"}, {"args", {{"ruta", csv}}}},
      {{"cmd", "hojas"}, {"args", {{"ruta", xlsx}}}},
      {{"cmd", "exportar"}, {"args", {{"ruta", csv}, {"origen", "t1"}}}},
      {{"cmd", "exportar"},
       {"args", {{"ruta", xlsx}, {"origen", "t1"}, {"herramienta", "mask"}, {"columnas", enmascarar}}}},
      {{"cmd", "exportar_comparacion"}, {"args", {{"ruta", xlsx}, {"resumen", json::array()}}}},
      {{"servicio", "existe"}, {"rutas", {csv}}},
      {{"servicio", "existe"}, {"rutas", {(dir / "datos.csv").string(), xlsx}}},
      {{"servicio", "guardar"}, {"nombre", "notes.txt" + std::string(1, '\0') + ".csv"}, {"filtros", json::array()}},
  };
  for (const auto& m : mensajes) {
    json r = json::parse(enviar(m.dump()));
    ASSERT_TRUE(r.contains("error")) << m.dump() << " -> " << r;
    EXPECT_NE(r["error"].get<std::string>().find("a path can't hold a NUL character"), std::string::npos) << r["error"];
  }
  EXPECT_EQ(prueba::leer_todo(notas), "precious");
  EXPECT_EQ(prueba::leer_todo(libro), "precious");
  // The folder listing shows that no refused export left a new file behind.
  EXPECT_EQ(scratch.nombres(), (std::vector<std::string>{"X", "datos.csv", "notes.txt"}));
  // This export also names no source, yet the error is about the path.
  EXPECT_EQ(json::parse(enviar(R"({"cmd":"exportar","args":{"ruta":"a.csv\u0000"}})"))["error"],
            "invalid args `ruta` for command `exportar`: a path can't hold a NUL character");
  EXPECT_EQ(json::parse(enviar(R"({"servicio":"existe","rutas":["a\u0000"]})"))["error"],
            "invalid rutas: a path can't hold a NUL character");
}

// Only the start of the reply is checked here, so the wording of these errors may change freely.
TEST_F(Puente, ServiciosConCamposMalos) {
  const char* casos[] = {
      R"({"servicio":7})",
      R"({"servicio":"abrir","filtros":"csv"})",
      R"({"servicio":"abrir","filtros":[{"nombre":"x"}]})",
      R"({"servicio":"abrir","multiple":"yes"})",
      R"({"servicio":"abrir","titulo":3})",
      R"({"servicio":"preguntar"})",
      R"({"servicio":"preguntar","mensaje":"x","tipo":"question"})",
  };
  for (const char* t : casos) EXPECT_EQ(enviar(t).rfind(R"({"error":)", 0), 0u) << t;
}

// Services are granted to window "main" only.
TEST_F(Puente, ServiciosSoloParaLaVentanaConcedida) {
  EXPECT_EQ(enviar(R"({"servicio":"version"})", "otra"), R"({"error":"the service \"version\" is not allowed"})");
  EXPECT_EQ(enviar(R"({"servicio":"carpeta"})", "otra"), R"({"error":"the service \"carpeta\" is not allowed"})");
}

// The quote inside a path is escaped, and a drag that leaves still carries an empty list, so the
// page always finds "rutas".
TEST(PuenteArrastre, Datos) {
  EXPECT_EQ(datos_arrastre("drop", {"/a.csv", "/x\"y.csv"}).dump(),
            R"({"tipo":"drop","rutas":["/a.csv","/x\"y.csv"]})");
  EXPECT_EQ(datos_arrastre("leave", {}).dump(), R"({"tipo":"leave","rutas":[]})");
}

}  // namespace
}  // namespace hk
