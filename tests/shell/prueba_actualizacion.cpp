// The update service against a loopback HTTPS server with a certificate authority and a
// signing key made here: offers, installation into a temporary install tree, and every refusal
// leaving the tree as it was.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "actualizacion/actualizador.h"
#include "actualizacion/firma.h"
#include "actualizacion/paquete.h"
#include "actualizacion/servicio_actualizacion.h"
#include "actualizacion/version.h"
#include "apoyo_arbol.h"
#include "apoyo_archivos.h"
#include "apoyo_tls.h"
#include "contexto_app.h"
#include "puente.h"

namespace hk::actualizacion {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::AutoridadDePrueba;
using prueba::CarpetaTemporal;

// Removes the proxy settings from the environment of the whole test process, so that requests to
// the loopback server go straight to it and don't depend on how the machine is set up.
void sin_proxies() {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(v);
}

// An unreadable text records a test failure but still yields a default version. That keeps it
// usable in expressions and member initialisers, where an ASSERT, which returns from a void
// function, can't stand.
VersionSemantica version(const std::string& t) {
  auto v = leer_version(t);
  EXPECT_TRUE(v) << t;
  return v.value_or(VersionSemantica{});
}

// A file that can't be opened reads as an empty string instead of throwing, so a missing file
// shows up as a failed comparison. The restart test relies on this while it polls for a file that
// may not exist yet.
std::string leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

using prueba::escribir;
using prueba::foto;

// A loopback server: https with the given certificate, plain http without one. It serves
// whatever the test put at a path.
class Servidor {
 public:
  // The certificate alone decides the kind of server. SSLServer derives from Server, so the
  // routes, the thread and the shutdown are the same for both, and tls_ only chooses the scheme in
  // base().
  explicit Servidor(const AutoridadDePrueba::Emitido* tls) : tls_(tls != nullptr) {
    if (tls)
      srv_ = std::make_unique<httplib::SSLServer>(tls->certificado.c_str(), tls->clave.c_str());
    else
      srv_ = std::make_unique<httplib::Server>();
    // One catch-all route looks the path up when the request arrives. That lets a test add or
    // replace answers while the server is already listening; a path with no entry gets a 404.
    srv_->Get("/(.*)", [this](const httplib::Request& q, httplib::Response& r) {
      std::function<void(httplib::Response&)> f;
      {
        // The lock covers only the lookup. The handler is copied out and run after the lock is
        // released, so a slow answer doesn't block servir(), and replacing the entry meanwhile
        // can't destroy the function being run.
        std::lock_guard l(m_);
        auto it = rutas_.find(q.path);
        if (it == rutas_.end()) {
          r.status = 404;
          return;
        }
        f = it->second;
      }
      f(r);
    });
    // The system picks a free port, so test runs side by side don't collide. Binding comes before
    // the thread starts, which makes the port known by the time base() can be called.
    puerto_ = srv_->bind_to_any_port("127.0.0.1");
    // This throws while no thread exists yet, so there is nothing to join.
    if (puerto_ <= 0) throw std::runtime_error("the test server could not bind");
    // The constructor waits until the server reports that it is running. Without the wait, a
    // server destroyed at once could be told to stop before it listens, and the join would then
    // hang.
    hilo_ = std::thread([this] { srv_->listen_after_bind(); });
    while (!srv_->is_running()) std::this_thread::sleep_for(1ms);
  }
  ~Servidor() {
    // Stopping first makes listen_after_bind() return, which lets the join finish. A std::thread
    // destroyed while still joinable would end the process.
    srv_->stop();
    hilo_.join();
  }
  // There is no trailing slash, so callers append paths that begin with one. The host is the same
  // loopback address the certificate in Entorno is issued for.
  std::string base() const { return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(puerto_); }
  // Replaces an earlier answer at the same path. The lock is the one the request handler takes,
  // since requests are served on other threads.
  void servir(const std::string& ruta, std::function<void(httplib::Response&)> f) {
    std::lock_guard l(m_);
    rutas_[ruta] = std::move(f);
  }
  void contenido(const std::string& ruta, std::string datos, const char* tipo = "application/octet-stream") {
    // The closure owns the data, but it keeps only the pointer to the content type, so that text
    // must live as long as the server. The callers here pass string literals or use the default.
    servir(ruta, [datos = std::move(datos), tipo](httplib::Response& r) { r.set_content(datos, tipo); });
  }

 private:
  bool tls_;
  std::unique_ptr<httplib::Server> srv_;
  int puerto_ = 0;
  std::thread hilo_;
  std::mutex m_;
  std::map<std::string, std::function<void(httplib::Response&)>> rutas_;
};

// A trusted test authority, an https server, an install tree of the running version and a
// signing key.
struct Entorno {
  // The order of these members matters. The authority is made with the folder's path, it issues
  // the certificate, and the server starts with that certificate. Destruction runs in reverse, so
  // the server stops before the things it was built from go away.
  CarpetaTemporal dir;
  AutoridadDePrueba ca{dir.ruta().string(), "ca"};
  AutoridadDePrueba::Emitido emitido = ca.emitir("actualizaciones", "IP:127.0.0.1");
  Servidor https{&emitido};
  ClaveSecreta clave = clave_nueva().valor();
  // The tree that installations write to. It sits in the temporary folder, so a test can't touch a
  // real installation.
  fs::path raiz = dir.ruta() / "instalado";
  VersionSemantica actual = version("0.3.10");

  Entorno() {
    // Runs before the test body can send a request, so no client call sees a proxy.
    sin_proxies();
    // Two of these files are replaced by paquete_nuevo(); the desktop entry isn't, which lets a
    // test see that files outside the package are kept.
    escribir(raiz / "bin/halvenkit", "program 0.3.10", true);
    escribir(raiz / "lib/halvenkit-data/libduckdb.so", "library 1.4.4");
    escribir(raiz / "share/applications/halvenkit-data.desktop", "[Desktop Entry]");
  }

  // Builds a fresh, working set of settings on each call. Tests change one field of their copy to
  // provoke one refusal, without affecting later calls.
  AjustesActualizacion ajustes() const {
    AjustesActualizacion a;
    a.manifiesto = https.base() + "/quillmesh/latest.json";
    a.clave_publica = texto_clave_publica(clave.publica);
    // Makes the client accept the test authority. The test that resets this field shows that the
    // same request fails without it.
    a.red.autoridad_extra = fs::path(ca.ruta());
    a.red.limite = 20s;
    a.raiz = raiz;
    return a;
  }

  // A package of the given files, made with the packaging of the signing command.
  std::string paquete(const std::map<std::string, std::string>& archivos) {
    // The counter gives each call its own folder and archive, so files from an earlier package
    // can't end up in a later one. The first call uses arbol0 and paquete0.zip, and the increment
    // in the second name moves the next call on to 1.
    static int n = 0;
    fs::path arbol = dir.ruta() / ("arbol" + std::to_string(n));
    fs::path zip = dir.ruta() / ("paquete" + std::to_string(n++) + ".zip");
    for (const auto& [ruta, datos] : archivos) escribir(arbol / ruta, datos, ruta.starts_with("bin/"));
    auto r = empaquetar(arbol, zip);
    // The error text is only evaluated when the expectation fails, so asking a successful result
    // for its error doesn't happen.
    EXPECT_TRUE(r) << r.error();
    return leer(zip);
  }
  std::string paquete_nuevo() {
    return paquete({{"bin/halvenkit", "program 0.3.11"}, {"lib/halvenkit-data/libduckdb.so", "library 1.4.5"}});
  }

  // The version is fed into the signature along with the platform and the bytes. It must equal the
  // version in the manifest, or the installation refuses the package even though its bytes are
  // unchanged.
  std::string firmar(const std::string& datos, const std::string& v, const ClaveSecreta& k) const {
    Firmador f(v, plataforma_propia());
    f.agregar(datos.data(), datos.size());
    return texto_firma(f.firmar(k));
  }

  // A manifest offering `v` with a package at `url`.
  json manifiesto(const std::string& v, const std::string& url, std::optional<std::string> firma,
                  std::optional<uint64_t> tamano) const {
    // The two optional arguments separate a key that is left out from one that is present. Passing
    // nullopt omits "firma", while an empty string writes it empty, and the refusal test covers
    // both.
    json p = json::object();
    p["url"] = url;
    if (tamano) p["tamano"] = *tamano;
    if (firma) p["firma"] = *firma;
    json m = json::object();
    m["version"] = v;
    m["fecha"] = "2026-12-20T10:00:00Z";
    // Markdown with an HTML tag in it, used to check that the notes reach the caller unchanged.
    m["notas"] = "# Fixes\n- <b>faster</b>";
    // The package is listed under this machine's own platform, since an entry for another one
    // gives no offer.
    m["paquetes"][plataforma_propia()] = p;
    return m;
  }
  // Publishing again replaces the previous manifest at the same address, so one Entorno can go
  // through many cases.
  void publicar(const json& m) { https.contenido("/quillmesh/latest.json", m.dump(), "application/json"); }
};

// --- versions, keys and manifests ---

TEST(VersionesActualizacion, OrdenSemantico) {
  // The pairs pin the less obvious rules. Numeric parts compare as numbers, so beta.2 comes before
  // beta.11 and 0.3.10 after 0.3.9; a pre-release comes before its release; and text after a plus
  // sign doesn't count.
  struct Caso {
    const char *a, *b;
    int esperado;
  } casos[] = {
      {"0.3.10", "0.3.9", 1},
      {"0.3.9", "0.3.10", -1},
      {"0.3.10", "0.3.10", 0},
      {"1.0.0", "0.99.99", 1},
      {"0.4.0", "0.3.99", 1},
      {"1.0.0-alpha", "1.0.0", -1},
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-beta.11", 1},
      {"1.0.0+build.7", "1.0.0+other", 0},
      {"0.3.11-rc.1", "0.3.10", 1},
  };
  for (const auto& c : casos) {
    int r = comparar_versiones(version(c.a), version(c.b));
    // Only the sign of the answer is checked. A result of 5 becomes 1 - 0 = 1, and one of -3
    // becomes 0 - 1 = -1, so the comparison is free to return other magnitudes.
    EXPECT_EQ((r > 0) - (r < 0), c.esperado) << c.a << " vs " << c.b;
  }
}

TEST(FirmaActualizacion, TextosDeClaveYFirmaSeLeenDeVuelta) {
  auto k = clave_nueva();
  ASSERT_TRUE(k) << k.error();
  const std::string publica = texto_clave_publica(k->publica);
  // The command's test expects the same length of the key it prints, so a change of the text
  // format has to be made in both places.
  EXPECT_EQ(publica.size(), 152u);
  auto p = leer_clave_publica(publica);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->bytes, k->publica.bytes);
  auto s = leer_clave_secreta(texto_clave_secreta(*k));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->bytes, k->bytes);

  // The platform is a fixed text here because the signature is only compared with itself; the test
  // doesn't depend on the machine it runs on.
  Firmador f("0.3.11", "linux-x86_64");
  f.agregar("abc", 3);
  Firma firma = f.firmar(*k);
  auto leida = leer_firma(texto_firma(firma));
  ASSERT_TRUE(leida);
  // Verifying repeats the signing steps on a new Firmador: the same version, platform and bytes go
  // in, and the last call checks the signature instead of making one.
  Firmador v("0.3.11", "linux-x86_64");
  v.agregar("abc", 3);
  EXPECT_TRUE(v.verificar(*leida, *p));
  // The version is part of what is signed.
  Firmador otra("0.3.12", "linux-x86_64");
  otra.agregar("abc", 3);
  EXPECT_FALSE(otra.verificar(*leida, *p));

  std::string cambiada = publica;
  // Swaps one character for another letter, A for B and anything else for A. The text is certain
  // to differ while its length stays 152, so the refusal must come from the content and not from
  // the length.
  cambiada[60] = cambiada[60] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(leer_clave_publica(cambiada));
  EXPECT_FALSE(leer_clave_publica(""));
  EXPECT_FALSE(leer_firma("not base64!"));
}

TEST(ManifiestoActualizacion, OfreceSoloUnaVersionMasNuevaParaEstaMaquina) {
  const auto actual = version("0.3.10");
  const std::string pl = plataforma_propia();
  // Builds a manifest with a single package and leaves out the date and the signature. Reading it
  // still gives an offer, because a missing signature is refused later, during installation.
  auto con = [&](const std::string& v, const std::string& plataforma) {
    json m = {
        {"version", v}, {"notas", "n"}, {"paquetes", {{plataforma, {{"url", "https://x/p.zip"}, {"tamano", 5}}}}}};
    return leer_manifiesto(m.dump(), actual, pl);
  };
  auto nueva = con("0.3.11", pl);
  ASSERT_TRUE(nueva) << nueva.error();
  // The result has two layers. The outer one says whether the manifest could be read and the inner
  // one whether it holds an offer, so both are checked before the fields are used.
  ASSERT_TRUE(*nueva);
  EXPECT_EQ((*nueva)->version, "0.3.11");
  EXPECT_EQ((*nueva)->version_actual, "0.3.10");
  // A missing date is read as empty text and is not an error.
  EXPECT_EQ((*nueva)->fecha, "");
  // Equal and older versions are a successful answer without an offer. The last one counts as
  // equal because its suffix is build metadata.
  for (const char* v : {"0.3.10", "0.3.9", "0.2.99", "0.3.10+otra"}) {
    auto r = con(v, pl);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r) << v;
  }
  // A newer version with no package for this platform is also a plain "nothing to offer", not an
  // error.
  auto otra_maquina = con("0.4.0", "linux-sparc");
  ASSERT_TRUE(otra_maquina);
  EXPECT_FALSE(*otra_maquina);
  // These must be errors, so that a broken manifest isn't mistaken for being up to date: empty
  // text, an array instead of an object, an unreadable version, a newer version with no packages
  // and a version that isn't text.
  for (const char* malo : {"", "[]", "{\"version\": \"abc\"}", "{\"version\": \"0.4.0\"}", "{\"version\": 4}"})
    EXPECT_FALSE(leer_manifiesto(malo, actual, pl)) << malo;
}

TEST(PaqueteActualizacion, RutasDePaquete) {
  // Spaces and a bare file name are allowed.
  for (const char* bien : {"bin/halvenkit", "lib/halvenkit-data/libduckdb.so", "a", "share/x y/z.png"})
    EXPECT_TRUE(ruta_de_paquete_valida(bien)) << bien;
  // The refused paths have an empty, "." or ".." part, a slash at either end, or a backslash. Such
  // a path could lead outside the install tree or name one file in two ways.
  for (const char* mal : {"", "/bin/halvenkit", "../x", "bin/../../x", "bin//x", "./bin", "bin/.", "a\\b", "bin/"})
    EXPECT_FALSE(ruta_de_paquete_valida(mal)) << mal;
}

// --- against the loopback server ---

TEST(BuscarActualizacion, NuevaOfrecidaIgualYViejaNo) {
  Entorno e;
  // Nothing is served at this address, and the signature and size in these manifests are
  // placeholders. The check still succeeds because it reads the manifest alone.
  const std::string url = e.https.base() + "/p.zip";
  for (const char* v : {"0.3.10", "0.3.9"}) {
    e.publicar(e.manifiesto(v, url, "x", 10));
    auto r = buscar_actualizacion(e.ajustes(), e.actual);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(*r) << v;
  }
  e.publicar(e.manifiesto("0.3.11", url, "x", 10));
  auto r = buscar_actualizacion(e.ajustes(), e.actual);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->version, "0.3.11");
  EXPECT_EQ((*r)->notas, "# Fixes\n- <b>faster</b>");
  EXPECT_EQ((*r)->fecha, "2026-12-20T10:00:00Z");
}

TEST(BuscarActualizacion, FallaSinHttpsVerificadoYConRespuestasMalas) {
  Entorno e;
  e.publicar(e.manifiesto("0.3.11", "https://x/p.zip", "x", 10));
  // The authority is not trusted without the extra one.
  auto a = e.ajustes();
  a.red.autoridad_extra.reset();
  EXPECT_FALSE(buscar_actualizacion(a, e.actual));
  // A plain-http manifest address is never contacted.
  Servidor http(nullptr);
  // The plain server offers a valid, newer version, so the failure below can only come from the
  // scheme of the address and not from a missing or bad answer.
  http.contenido("/quillmesh/latest.json", e.manifiesto("0.3.11", "https://x/p.zip", "x", 10).dump());
  a = e.ajustes();
  a.manifiesto = http.base() + "/quillmesh/latest.json";
  auto r = buscar_actualizacion(a, e.actual);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The update address doesn’t use HTTPS.");
  // A redirect to http is not followed.
  e.https.servir("/quillmesh/latest.json", [&](httplib::Response& res) { res.set_redirect(a.manifiesto); });
  // Fresh settings bring back the https address, while the redirect still leads to the plain one
  // held in the changed copy. The message differs from the one above, which tells the two cases
  // apart.
  r = buscar_actualizacion(e.ajustes(), e.actual);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The update address led to an address that doesn’t use HTTPS.");
  // Not found, not JSON.
  e.https.servir("/quillmesh/latest.json", [](httplib::Response& res) { res.status = 404; });
  r = buscar_actualizacion(e.ajustes(), e.actual);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The update service answered with status 404.");
  // The answer has status 200, so here it is the body that must be refused.
  e.https.contenido("/quillmesh/latest.json", "<html>");
  EXPECT_FALSE(buscar_actualizacion(e.ajustes(), e.actual));
}

TEST(InstalarActualizacion, InstalaUnaVersionNuevaConProgresoYSinRestos) {
  Entorno e;
  // The signature, the stated size and the served bytes are all taken from this one string. They
  // have to agree for the installation to go through.
  const std::string zip = e.paquete_nuevo();
  e.https.contenido("/paquetes/0.3.11.zip", zip);
  e.publicar(
      e.manifiesto("0.3.11", e.https.base() + "/paquetes/0.3.11.zip", e.firmar(zip, "0.3.11", e.clave), zip.size()));
  auto oferta = buscar_actualizacion(e.ajustes(), e.actual);
  // Checks both layers: the request worked, and it found an offer. Only then is the double
  // dereference below valid.
  ASSERT_TRUE(oferta && *oferta);

  std::vector<EventoDescarga> eventos;
  auto r =
      instalar_actualizacion(**oferta, e.ajustes(), e.actual, [&](const EventoDescarga& ev) { eventos.push_back(ev); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(leer(e.raiz / "bin/halvenkit"), "program 0.3.11");
  EXPECT_EQ(leer(e.raiz / "lib/halvenkit-data/libduckdb.so"), "library 1.4.5");
  // The package doesn't contain this file, so an installation must leave it alone rather than
  // replace the whole tree.
  EXPECT_EQ(leer(e.raiz / "share/applications/halvenkit-data.desktop"), "[Desktop Entry]");
  // The mask keeps only the permission bits. The program must be executable after the update, or
  // it couldn't be started again.
  EXPECT_EQ(fs::status(e.raiz / "bin/halvenkit").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(fs::status(e.raiz / "lib/halvenkit-data/libduckdb.so").permissions() & fs::perms::all, fs::perms(0644));
  // No new or old copy is left beside the files.
  EXPECT_EQ(foto(e.raiz).size(), 8u);

  // The smallest sequence is one start, one progress and one end event. Asserting it here also
  // makes front() and back() valid.
  ASSERT_GE(eventos.size(), 3u);
  EXPECT_EQ(eventos.front().tipo, EventoDescarga::Tipo::inicio);
  EXPECT_EQ(eventos.front().total, zip.size());
  EXPECT_EQ(eventos.back().tipo, EventoDescarga::Tipo::fin);
  uint64_t suma = 0;
  // Visits the events between the first and the last. Writing i + 1 < size() avoids subtracting
  // from an unsigned size.
  for (size_t i = 1; i + 1 < eventos.size(); ++i) {
    EXPECT_EQ(eventos[i].tipo, EventoDescarga::Tipo::progreso);
    // Progress events carry the bytes of one step and not a running total, so their sum must equal
    // the size of the package.
    suma += eventos[i].bytes;
  }
  EXPECT_EQ(suma, zip.size());
}

TEST(InstalarActualizacion, CadaRechazoDejaElArbolComoEstaba) {
  Entorno e;
  const std::string zip = e.paquete_nuevo();
  const std::string firma = e.firmar(zip, "0.3.11", e.clave);
  auto otra_clave = clave_nueva();
  ASSERT_TRUE(otra_clave);
  std::string alterado = zip;
  // Flips one bit in the middle and keeps the length. The stated size still matches, which leaves
  // the signature check as the one that has to catch it.
  alterado[alterado.size() / 2] ^= 0x20;
  Servidor http(nullptr);
  http.contenido("/p.zip", zip);
  e.https.contenido("/p.zip", zip);
  e.https.contenido("/alterado.zip", alterado);
  // A complete and well-formed answer that is 40 bytes shorter than the manifest says, unlike the
  // next one, which fails in transit.
  e.https.contenido("/corto.zip", zip.substr(0, zip.size() - 40));
  // Announces the whole size and then breaks off.
  e.https.servir("/cortado.zip", [&](httplib::Response& r) {
    // The first call starts at offset 0 and sends half the package. The next call has a larger
    // offset and returns false, which makes the server drop the connection before the announced
    // length is reached.
    r.set_content_provider(zip.size(), "application/octet-stream", [&](size_t desde, size_t, httplib::DataSink& s) {
      if (desde > 0) return false;
      s.write(zip.data(), zip.size() / 2);
      return true;
    });
  });
  e.https.servir("/a-http.zip", [&](httplib::Response& r) { r.set_redirect(http.base() + "/p.zip"); });
  const std::string https = e.https.base();
  const uint64_t n = zip.size();
  // The cap in that case is one byte below the package's size, so the test sits right on the
  // limit.
  const std::string sobre_tope = "The update package is larger than " + std::to_string(n - 1) + " bytes.";

  // Each case starts from a manifest that would install and spoils one thing. The exact message
  // then shows that the intended check refused it, and not another one that happened to come
  // first.
  struct Caso {
    const char* nombre;
    json manifiesto;
    uint64_t tope;
    std::string error;
  } casos[] = {
      {"bad signature", e.manifiesto("0.3.11", https + "/p.zip", e.firmar(zip, "0.3.11", *otra_clave), n), kTopePaquete,
       "The update package's signature is not valid."},
      {"tampered package", e.manifiesto("0.3.11", https + "/alterado.zip", firma, n), kTopePaquete,
       "The update package's signature is not valid."},
      {"signed for another version", e.manifiesto("0.3.12", https + "/p.zip", firma, n), kTopePaquete,
       "The update package's signature is not valid."},
      {"missing signature", e.manifiesto("0.3.11", https + "/p.zip", std::nullopt, n), kTopePaquete,
       "The update package has no signature."},
      {"empty signature", e.manifiesto("0.3.11", https + "/p.zip", "", n), kTopePaquete,
       "The update package has no signature."},
      {"truncated download", e.manifiesto("0.3.11", https + "/corto.zip", firma, n), kTopePaquete,
       "The download was cut short."},
      {"broken-off download", e.manifiesto("0.3.11", https + "/cortado.zip", firma, n), kTopePaquete,
       "The download was cut short."},
      {"over the cap", e.manifiesto("0.3.11", https + "/p.zip", firma, n), n - 1, sobre_tope},
      {"more than stated", e.manifiesto("0.3.11", https + "/p.zip", firma, n - 10), kTopePaquete,
       "The download is larger than the update allows."},
      {"no stated size", e.manifiesto("0.3.11", https + "/p.zip", firma, std::nullopt), kTopePaquete,
       "The update manifest doesn’t state the package's size."},
      {"http address", e.manifiesto("0.3.11", http.base() + "/p.zip", firma, n), kTopePaquete,
       "The update address doesn’t use HTTPS."},
      {"redirect to http", e.manifiesto("0.3.11", https + "/a-http.zip", firma, n), kTopePaquete,
       "The update address led to an address that doesn’t use HTTPS."},
  };
  // Taken once before the loop. Comparing after each case names the one that changed the tree.
  const auto antes = foto(e.raiz);
  for (const auto& c : casos) {
    e.publicar(c.manifiesto);
    auto a = e.ajustes();
    a.tope = c.tope;
    auto oferta = buscar_actualizacion(a, e.actual);
    // The offer must appear even for these packages, since the check looks at the version and
    // leaves the refusal to the installation.
    ASSERT_TRUE(oferta && *oferta) << c.nombre;
    auto r = instalar_actualizacion(**oferta, a, e.actual, [](const EventoDescarga&) {});
    ASSERT_FALSE(r) << c.nombre;
    EXPECT_EQ(r.error(), c.error) << c.nombre;
    EXPECT_EQ(foto(e.raiz), antes) << c.nombre;
  }
}

TEST(InstalarActualizacion, RechazosDespuesDeVerificarTambienDejanElArbol) {
  Entorno e;
  const auto antes = foto(e.raiz);
  // Signs whatever package it is given with the right key and states its true size, so the
  // signature and the length are not what makes the attempt fail. The settings come by value, so
  // callers can spoil their own copy.
  auto intentar = [&](const std::string& zip, AjustesActualizacion a) {
    e.https.contenido("/p.zip", zip);
    e.publicar(e.manifiesto("0.3.11", e.https.base() + "/p.zip", e.firmar(zip, "0.3.11", e.clave), zip.size()));
    auto oferta = buscar_actualizacion(a, e.actual);
    // This lambda returns a value, and an ASSERT can't be used in such a function.
    EXPECT_TRUE(oferta && *oferta);
    return instalar_actualizacion(**oferta, a, e.actual, [](const EventoDescarga&) {});
  };
  // Without the program.
  auto r = intentar(e.paquete({{"lib/halvenkit-data/libduckdb.so", "x"}}), e.ajustes());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The update package doesn’t hold the program.");
  // A file whose target is a folder: nothing is replaced, and the files already written
  // beside their targets are gone again.
  r = intentar(e.paquete({{"bin/halvenkit", "new"}, {"share/applications", "x"}}), e.ajustes());
  ASSERT_FALSE(r);
  // Only a part of the message is compared, and the whole text is printed if it isn't found.
  EXPECT_NE(r.error().find("a folder has that name"), std::string::npos) << r.error();
  // A new folder made for a file is removed when the installation fails later.
  r = intentar(e.paquete({{"bin/halvenkit", "new"}, {"nuevo/dentro/x", "x"}, {"share/applications", "x"}}),
               e.ajustes());
  ASSERT_FALSE(r);
  // Not an installed copy.
  auto a = e.ajustes();
  a.raiz.reset();
  r = intentar(e.paquete_nuevo(), a);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "This copy of Halvenkit Data is not installed, so it can’t replace its files.");
  // No valid key built in.
  a = e.ajustes();
  a.clave_publica = "";
  r = intentar(e.paquete_nuevo(), a);
  ASSERT_FALSE(r);
  // One comparison at the end covers the five attempts, because a change left behind by an earlier
  // one would still be there.
  EXPECT_EQ(foto(e.raiz), antes);
}

TEST(InstalarActualizacion, LaRaizInstaladaSeReconoce) {
  CarpetaTemporal d;
  escribir(d.ruta() / "pre/bin/halvenkit", "x", true);
  // This folder is what marks the prefix as installed. The copy under "otro" has the same program
  // in bin but lacks it, and is not recognised.
  fs::create_directories(d.ruta() / "pre/lib/halvenkit-data");
  EXPECT_EQ(raiz_instalada(d.ruta() / "pre/bin/halvenkit"), d.ruta() / "pre");
  EXPECT_FALSE(raiz_instalada(d.ruta() / "build/halvenkit"));
  escribir(d.ruta() / "otro/bin/halvenkit", "x", true);
  EXPECT_FALSE(raiz_instalada(d.ruta() / "otro/bin/halvenkit"));
}

// --- through the page's bridge ---

class SinDialogos : public Dialogos {
 public:
  // The dialogs answer at once with a failure. The bridge needs a Dialogos object, but the update
  // requests made here don't depend on a choice by the user.
  void abrir(const PedidoAbrir&, std::function<void(Resultado<std::vector<std::string>>)> f) override {
    f(fallo("no"));
  }
  void guardar(const PedidoGuardar&, std::function<void(Resultado<std::optional<std::string>>)> f) override {
    f(fallo("no"));
  }
  void carpeta(const PedidoCarpeta&, std::function<void(Resultado<std::optional<std::string>>)> f) override {
    f(fallo("no"));
  }
  void preguntar(const PedidoPreguntar&, std::function<void(Resultado<bool>)> f) override { f(fallo("no")); }
};

TEST(ServicioActualizacion, BuscaInstalaConEventosYReinicia) {
  Entorno e;
  const std::string zip = e.paquete_nuevo();
  e.https.contenido("/p.zip", zip);
  e.publicar(e.manifiesto("0.3.11", e.https.base() + "/p.zip", e.firmar(zip, "0.3.11", e.clave), zip.size()));
  // The service takes the running version from this context, and the answer expected below says
  // 0.3.10. Raising the program's version means changing that text and the offered version too.
  const ContextoApp c = construir_contexto();
  // Guards the event list, because the callback may run on a different thread from the test.
  std::mutex m;
  std::vector<json> eventos;
  int reinicios = 0;
  ServicioActualizacion servicio(
      e.ajustes(), c.paquete.version,
      [&](const std::string& nombre, const json& d) {
        std::lock_guard l(m);
        EXPECT_EQ(nombre, "actualizacion");
        eventos.push_back(d);
      },
      [&]() -> Resultado<void> {
        // Counts the request instead of restarting, so the test process keeps running and can see
        // how often it was asked.
        ++reinicios;
        return exito();
      });
  SinDialogos dialogos;
  auto pedir = [&](json mensaje) {
    // The promise is shared because std::function needs a callable that can be copied and a
    // promise can only be moved. Sharing also keeps it alive until the answer arrives, whichever
    // thread brings it.
    auto p = std::make_shared<std::promise<Resultado<std::string>>>();
    auto f = p->get_future();
    atender_servicio(
        c, "main", dialogos, mensaje, [p](Resultado<std::string> r) { p->set_value(std::move(r)); }, &servicio);
    // Waits for the answer, so the requests run strictly one after another and the order of the
    // checks below is fixed.
    return f.get();
  };
  // Nothing to install before a check found an offer.
  auto r = pedir({{"servicio", "instalar_actualizacion"}, {"version", "0.3.11"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No update is waiting to be installed.");

  r = pedir({{"servicio", "buscar_actualizacion"}});
  ASSERT_TRUE(r) << r.error();
  // Both sides are parsed before comparing, so key order and spacing don't matter. The page gets
  // only these four fields; the package's address, size and signature are not passed on.
  EXPECT_EQ(json::parse(*r), json::parse(R"({"version":"0.3.11","version_actual":"0.3.10",
    "fecha":"2026-12-20T10:00:00Z","notas":"# Fixes\n- <b>faster</b>"})"));
  // The version asked for must be the one offered. The refusal doesn't use up the offer, as the
  // next request installs it without a new check.
  r = pedir({{"servicio", "instalar_actualizacion"}, {"version", "0.3.12"}});
  ASSERT_FALSE(r);
  r = pedir({{"servicio", "instalar_actualizacion"}, {"version", "0.3.11"}});
  ASSERT_TRUE(r) << r.error();
  // A success that carries no value is sent to the page as JSON null.
  EXPECT_EQ(*r, "null");
  EXPECT_EQ(leer(e.raiz / "bin/halvenkit"), "program 0.3.11");
  {
    // The lock ends with this block, so it isn't held while the next request runs and an event
    // callback couldn't block on it.
    std::lock_guard l(m);
    ASSERT_GE(eventos.size(), 3u);
    EXPECT_EQ(eventos.front(), json::parse(R"({"tipo":"inicio","total":)" + std::to_string(zip.size()) + "}"));
    EXPECT_EQ(eventos[1]["tipo"], "progreso");
    EXPECT_EQ(eventos.back(), json::parse(R"({"tipo":"fin"})"));
  }
  r = pedir({{"servicio", "reiniciar"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(reinicios, 1);
  // Another window has no grant.
  auto p = std::make_shared<std::promise<Resultado<std::string>>>();
  // Written out in full because pedir always asks as "main".
  auto f = p->get_future();
  atender_servicio(
      c, "otra", dialogos, {{"servicio", "reiniciar"}}, [p](Resultado<std::string> x) { p->set_value(std::move(x)); },
      &servicio);
  EXPECT_FALSE(f.get());
  // The count is unchanged, so the request was turned down before it reached the restart callback.
  EXPECT_EQ(reinicios, 1);
}

TEST(ServicioActualizacion, RespondeElRetrasoDeLaComprobacionAutomatica) {
  const ContextoApp c = construir_contexto();
  SinDialogos dialogos;
  auto pedir = [&](ServicioActualizacion& servicio, std::string_view ventana) {
    // The answer is written to a local variable by reference, so it must come before
    // atender_servicio() returns. The has_value() checks below confirm that it did.
    std::optional<Resultado<std::string>> r;
    atender_servicio(
        c, ventana, dialogos, {{"servicio", "retraso_actualizacion"}},
        [&](Resultado<std::string> x) { r = std::move(x); }, &servicio);
    return r;
  };
  struct Caso {
    std::optional<uint64_t> retraso;
    std::string respuesta;
  };
  // With no value set, the default of 3000 is answered. Zero is a real setting and must come back
  // as 0, not be taken for a missing one.
  for (const Caso& caso : {Caso{std::nullopt, "3000"}, Caso{0, "0"}, Caso{250, "250"}}) {
    AjustesActualizacion ajustes;
    if (caso.retraso) ajustes.retraso_comprobacion_ms = *caso.retraso;
    // The two callbacks can be null because this test neither installs nor restarts.
    ServicioActualizacion servicio(ajustes, c.paquete.version, nullptr, nullptr);
    auto r = pedir(servicio, "main");
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(*r) << r->error();
    EXPECT_EQ(**r, caso.respuesta);
    // Another window has no grant.
    r = pedir(servicio, "otra");
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(*r);
  }
}

}  // namespace
}  // namespace hk::actualizacion

namespace hk::actualizacion {
namespace {

// Runs the signing command; answers its exit status and standard output.
std::pair<int, std::string> firmar(const std::vector<std::string>& args) {
  std::string orden = HK_FIRMAR;
  // Single quotes keep spaces and the like intact in the shell, so the arguments themselves must
  // not contain a single quote.
  for (const auto& a : args) orden += " '" + a + "'";
  // Drops the error output, since several calls below are meant to fail and would clutter the test
  // log.
  orden += " 2>/dev/null";
  auto [estado, salida] = prueba::ejecutar_orden(orden);
  if (estado == -1) return {-1, ""};
  // A command that was ended by a signal gives -1, the same as one that couldn't be run. Neither
  // can be confused with success.
  return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, salida};
}

TEST(ComandoFirmar, UnaActualizacionPublicadaConElComandoSeInstala) {
  Entorno e;
  const fs::path d = e.dir.ruta();
  // The command writes the secret key to the file and prints the public one, which the settings
  // below use.
  auto [estado, publica] = firmar({"clave", (d / "k.key").string()});
  ASSERT_EQ(estado, 0);
  while (!publica.empty() && publica.back() == '\n') publica.pop_back();
  EXPECT_EQ(publica.size(), 152u);
  EXPECT_EQ(fs::status(d / "k.key").permissions() & fs::perms::all, fs::perms(0600));
  // A key is never written over, and its public half can be read again.
  EXPECT_NE(firmar({"clave", (d / "k.key").string()}).first, 0);
  // The trailing newline was stripped above so that the text could serve as a setting, and it is
  // put back here for the comparison.
  EXPECT_EQ(firmar({"publica", (d / "k.key").string()}).second, publica + "\n");

  escribir(d / "etapa/bin/halvenkit", "program 0.3.11", true);
  escribir(d / "etapa/lib/halvenkit-data/libduckdb.so", "library 1.4.5");
  ASSERT_EQ(firmar({"paquete", (d / "etapa").string(), (d / "p.zip").string()}).first, 0);
  escribir(d / "notas.md", "# 0.3.11\n- Faster");
  const std::string url = e.https.base() + "/p.zip";
  auto [hecho, texto] = firmar({"manifiesto", (d / "k.key").string(), (d / "p.zip").string(), "0.3.11", url,
                                (d / "notas.md").string(), "--fecha", "2026-12-20T10:00:00Z"});
  ASSERT_EQ(hecho, 0);
  json m = json::parse(texto);
  EXPECT_EQ(m["version"], "0.3.11");
  EXPECT_EQ(m["notas"], "# 0.3.11\n- Faster");
  // The command works out the size from the archive itself; it isn't among the arguments.
  EXPECT_EQ(m["paquetes"][plataforma_propia()]["tamano"], fs::file_size(d / "p.zip"));

  // Serves the exact bytes the command signed. The manifest is likewise published as printed, not
  // rebuilt from the parsed copy.
  e.https.contenido("/p.zip", leer(d / "p.zip"));
  e.https.contenido("/quillmesh/latest.json", texto, "application/json");
  auto a = e.ajustes();
  // The package was signed with the command's key and not with the one in Entorno, so the settings
  // need the matching public half.
  a.clave_publica = publica;
  auto oferta = buscar_actualizacion(a, e.actual);
  ASSERT_TRUE(oferta && *oferta);
  auto r = instalar_actualizacion(**oferta, a, e.actual, [](const EventoDescarga&) {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(leer(e.raiz / "bin/halvenkit"), "program 0.3.11");
  EXPECT_EQ(fs::status(e.raiz / "bin/halvenkit").permissions() & fs::perms::all, fs::perms(0755));

  // What the command refuses to publish.
  escribir(d / "sin-programa/lib/x", "x");
  // Packing accepts a tree without the program; the refusal comes when a manifest is asked for.
  ASSERT_EQ(firmar({"paquete", (d / "sin-programa").string(), (d / "s.zip").string()}).first, 0);
  const std::string k = (d / "k.key").string(), p = (d / "p.zip").string();
  // Each of these four calls has one bad argument: a package without the program, a plain http
  // address, a version with two parts, and a file that doesn't hold a key.
  EXPECT_NE(firmar({"manifiesto", k, (d / "s.zip").string(), "0.3.11", url}).first, 0);
  EXPECT_NE(firmar({"manifiesto", k, p, "0.3.11", "http://127.0.0.1/p.zip"}).first, 0);
  EXPECT_NE(firmar({"manifiesto", k, p, "3.11", url}).first, 0);
  EXPECT_NE(firmar({"manifiesto", (d / "notas.md").string(), p, "0.3.11", url}).first, 0);
}

TEST(ReiniciarPrograma, LanzaElProgramaYFallaSinEl) {
  CarpetaTemporal d;
  const fs::path marca = d.ruta() / "marca";
  // A success means that the program was started, not that it has finished, so the result has to
  // be waited for below.
  ASSERT_TRUE(lanzar_programa("/bin/sh", {"-c", "echo hola > '" + marca.string() + "'"}));
  // Polls for up to 500 times 10 ms, about five seconds, and stops early on success. It compares
  // the full text because the shell creates the file before it writes to it.
  for (int i = 0; i < 500 && leer(marca) != "hola\n"; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(leer(marca), "hola\n");
  // A program that can't be started must be reported to the caller, not lost in the new process.
  auto r = lanzar_programa(d.ruta() / "no-existe", {});
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("Can't restart Halvenkit Data: "), std::string::npos);
}

}  // namespace
}  // namespace hk::actualizacion
