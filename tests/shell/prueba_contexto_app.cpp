/*
 * Checks the context that construir_contexto returns: package and window values, the security
 * policy text, command grants and the table of page files. Each test builds its own context, so
 * one test may change its copy, as the served policy test does with hashes_script, without
 * touching the others. The page tests compare the table with the ui folder on disk, so both must
 * hold the same files and bytes when the tests run.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "contexto_app.h"

namespace hk {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error, so the mismatch shows up in the caller's comparison.
std::string leer_archivo(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream os;
  os << f.rdbuf();
  return os.str();
}

const std::filesystem::path kUi = std::filesystem::path(HK_DIR_PRUEBAS) / ".." / "ui";

TEST(ContextoApp, PaqueteYVentana) {
  ContextoApp c = construir_contexto();
  EXPECT_EQ(c.paquete.nombre_producto, "Halvenkit Data");
  EXPECT_EQ(c.paquete.version_texto, "0.3.10");
  EXPECT_EQ(c.paquete.version.texto(), "0.3.10");
  EXPECT_EQ(c.paquete.identificador, "com.corvessa.quillmesh");
  EXPECT_EQ(c.ventana.etiqueta, "main");
  EXPECT_EQ(c.ventana.contenido, "index.html");
  EXPECT_EQ(c.ventana.titulo, "Halvenkit Data");
  EXPECT_EQ(c.ventana.ancho, 1280);
  EXPECT_EQ(c.ventana.alto, 820);
  EXPECT_EQ(c.ventana.ancho_minimo, 960);
  EXPECT_EQ(c.ventana.alto_minimo, 640);
  EXPECT_TRUE(c.ventana.soltar_archivos);
  EXPECT_FALSE(c.ventana.herramientas_desarrollo);
  EXPECT_EQ(c.servicios.at("updater").modo_instalador, "passive");
  ASSERT_EQ(c.servicios.at("updater").endpoints.size(), 1u);
  EXPECT_TRUE(c.servicios.at("updater").endpoints[0].starts_with("https://"));
  EXPECT_TRUE(c.servicios.at("updater").endpoints[0].ends_with("/quillmesh/latest.json"));
}

TEST(ContextoApp, PoliticaDeDiezDirectivas) {
  ContextoApp c = construir_contexto();
  // The exact length pins the whole text: a change to a value inside a directive fails here even
  // though the list of names below stays the same.
  EXPECT_EQ(c.politica_seguridad.size(), 223u);
  std::vector<std::string> nombres;
  std::istringstream is(c.politica_seguridad);
  for (std::string d; std::getline(is, d, ';');) {
    // Directives are joined with "; ", so each piece after the first starts with a space. Left in,
    // it would make the name below an empty string.
    if (d.starts_with(" ")) d.erase(0, 1);
    nombres.push_back(d.substr(0, d.find(' ')));
  }
  EXPECT_EQ(nombres, (std::vector<std::string>{"default-src", "script-src", "style-src", "img-src", "font-src",
                                               "connect-src", "frame-src", "object-src", "base-uri", "form-action"}));
}

TEST(ContextoApp, PoliticaServidaLlevaElHashYSoloLasConexionesDelAnfitrion) {
  ContextoApp c = construir_contexto();
  // Replaces the list in this copy with one short fake hash, so the expected text doesn't depend
  // on the real page script.
  c.recursos.hashes_script = {"'sha256-abc'"};
  std::string p = politica_servida(c, "http://127.0.0.1:4000");
  // The closing "; " in the searched text matters: it shows that nothing else is allowed after the
  // hash, and in the next check that the host's address is the only connection source.
  EXPECT_NE(p.find("script-src 'self' 'sha256-abc'; "), std::string::npos) << p;
  EXPECT_NE(p.find("; connect-src http://127.0.0.1:4000; "), std::string::npos) << p;
  EXPECT_EQ(p.find("localhost"), std::string::npos) << p;
  // An empty address must give 'none', not an empty connect-src.
  EXPECT_NE(politica_servida(c, "").find("; connect-src 'none'; "), std::string::npos);
}

// A version needs three numbers without leading zeros, and no empty part after "-" or between
// dots. An accepted text must come back unchanged from texto(), with its pre-release and build
// parts.
TEST(ContextoApp, Versiones) {
  struct Caso {
    const char* texto;
    bool valida;
    const char* normal;
  } casos[] = {
      {"0.3.10", true, "0.3.10"},
      {"1.2.3-beta.1+build.5", true, "1.2.3-beta.1+build.5"},
      {"1.2.3+b", true, "1.2.3+b"},
      {"1.2", false, ""},
      {"01.2.3", false, ""},
      {"1.2.3-", false, ""},
      {"1.2.3-a..b", false, ""},
      {"1.2.x", false, ""},
      {"", false, ""},
  };
  for (const auto& k : casos) {
    auto v = leer_version(k.texto);
    EXPECT_EQ(v.has_value(), k.valida) << k.texto;
    if (v) {
      EXPECT_EQ(v->texto(), k.normal);
    }
  }
}

TEST(ContextoApp, Concesiones) {
  ContextoApp c = construir_contexto();
  EXPECT_TRUE(concedido(c, "dialog:open", "main"));
  EXPECT_TRUE(concedido(c, "dialog:save", "main"));
  EXPECT_TRUE(concedido(c, "process:restart", "main"));
  EXPECT_TRUE(concedido(c, "app:version", "main"));
  // A grant holds for a command and a window label together: the same command that "main" may use
  // is refused for another label.
  EXPECT_FALSE(concedido(c, "dialog:open", "otra"));
  EXPECT_FALSE(concedido(c, "process:exit", "main"));
  EXPECT_FALSE(concedido(c, "window:set_size", "main"));
  EXPECT_FALSE(concedido(c, "window:close", "main"));
  EXPECT_EQ(c.permisos.at("dialog:message").size(), 2u);
  EXPECT_EQ(c.permisos.at("dialog:open").size(), 1u);
  size_t menus = 0, bandeja = 0;
  for (const auto& [k, v] : c.permisos) {
    // starts_with gives a bool, which adds 0 or 1 to the count.
    menus += k.starts_with("menu:");
    bandeja += k.starts_with("tray:");
  }
  EXPECT_EQ(menus, 22u);
  EXPECT_EQ(bandeja, 12u);
  EXPECT_TRUE(c.denegados.empty());
}

// Every file of ui/ is in the table under "/" + its name and comes back byte for byte.
TEST(ContextoApp, TablaDeArchivosDeLaPagina) {
  ContextoApp c = construir_contexto();
  size_t vistos = 0;
  // With the error code, a folder that can't be opened yields no entries instead of throwing. Then
  // vistos stays 0 and the count check after the loop fails, unless the table is empty too.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(kUi, ec)) {
    if (!e.is_regular_file()) continue;
    ++vistos;
    auto ruta = "/" + e.path().filename().string();
    auto plano = leer_recurso(c.recursos.archivos, ruta);
    ASSERT_TRUE(plano.has_value()) << ruta;
    EXPECT_EQ(*plano, leer_archivo(e.path())) << ruta;
  }
  // The loop shows that each file on disk is in the table; equal counts show that the table holds
  // nothing more.
  EXPECT_EQ(vistos, c.recursos.archivos.size());
  EXPECT_FALSE(leer_recurso(c.recursos.archivos, "/no-existe.html"));
  // Lookup takes the path with its leading slash, so the bare name finds nothing.
  EXPECT_FALSE(leer_recurso(c.recursos.archivos, "index.html"));
  EXPECT_FALSE(leer_recurso(c.recursos.archivos, ""));
  EXPECT_TRUE(c.recursos.hashes_en_linea.at("/index.html").empty());
}

TEST(ContextoApp, HashDelScript) {
  ContextoApp c = construir_contexto();
  if (!std::filesystem::exists(kUi / "app.js")) GTEST_SKIP() << "no page script in ui/";
  ASSERT_EQ(c.recursos.hashes_script.size(), 1u);
  const std::string& h = c.recursos.hashes_script[0];
  // 53 is the opening quote and "sha256-" (8), the base64 of a 32-byte digest (44) and the closing
  // quote (1).
  EXPECT_EQ(h.size(), 53u);
  std::string js = leer_archivo(kUi / "app.js");
  unsigned char dig[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(js.data(), js.size(), dig, &n, EVP_sha256(), nullptr);
  // EVP_EncodeBlock writes 44 characters and a final zero byte, 45 in all. The length it returns
  // leaves out the zero, so the string below is cut at m.
  unsigned char b64[64];
  int m = EVP_EncodeBlock(b64, dig, static_cast<int>(n));
  EXPECT_EQ(h, "'sha256-" + std::string(reinterpret_cast<char*>(b64), static_cast<size_t>(m)) + "'");
}

TEST(RecursosUi, ArchivoDanadoNoSeSirve) {
  static const unsigned char basura[] = {1, 2, 3, 4, 5};
  RecursoEmbebido t[] = {{"/x.js", {basura, sizeof basura}, 10}};
  // The path matches the entry, so the refusal comes from its content: damaged data gives no
  // value, not partial bytes.
  EXPECT_FALSE(leer_recurso(t, "/x.js"));
}

TEST(RecursosUi, TiposDeContenido) {
  EXPECT_EQ(tipo_contenido("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(tipo_contenido("/app.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(tipo_contenido("/estilo.css"), "text/css; charset=utf-8");
  EXPECT_EQ(tipo_contenido("/icono.png"), "image/png");
}

}  // namespace
}  // namespace hk
