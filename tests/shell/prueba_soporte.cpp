// The support ticket against a loopback HTTPS service with a certificate authority made here.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "apoyo_app.h"
#include "apoyo_tls.h"
#include "comandos.h"
#include "json_registros.h"
#include "soporte.h"

namespace hk {
namespace {

using namespace std::chrono_literals;
using prueba::AppDePrueba;
using prueba::AutoridadDePrueba;
using prueba::CarpetaTemporal;

// Proxies set around the tests would stand between the client and the loopback service.
void sin_proxies() {
  // Entorno's constructor calls this, so the variables are gone before a test that uses it sends
  // its first ticket.
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(v);
}

// One request as the service saw it: method, path, content type and body.
struct Pedido {
  std::string metodo, ruta, tipo, cuerpo;
};

// A loopback service on a port of its own: https with the given certificate, plain http
// without one. It keeps every request it receives and answers "/soporte" with `respuesta`.
class ServicioDePrueba {
 public:
  using Respuesta = std::function<void(const httplib::Request&, httplib::Response&)>;

  // The handlers are set and the port is bound before the thread starts, and the constructor waits
  // until the server runs. A test can therefore connect as soon as the object exists.
  explicit ServicioDePrueba(const AutoridadDePrueba::Emitido* tls) : tls_(tls != nullptr) {
    if (tls)
      srv_ = std::make_unique<httplib::SSLServer>(tls->certificado.c_str(), tls->clave.c_str());
    else
      srv_ = std::make_unique<httplib::Server>();
    // An SSL server is not valid when its certificate or key can't be loaded.
    if (!srv_->is_valid()) throw std::runtime_error("the test service could not start");
    // This hook runs before routing and before the body is read. Requests to unknown paths, or
    // with other methods, are therefore noted too, which the tests that expect silence depend on.
    srv_->set_pre_routing_handler([this](const httplib::Request& q, httplib::Response&) {
      std::lock_guard<std::mutex> l(m_);
      pedidos_.push_back({q.method, q.path, q.get_header_value("Content-Type"), ""});
      // Unhandled lets the request go on to its route.
      return httplib::Server::HandlerResponse::Unhandled;
    });
    auto atender = [this](const httplib::Request& q, httplib::Response& r) {
      Respuesta f;
      {
        // The body is read after the request was noted.
        std::lock_guard<std::mutex> l(m_);
        // The last entry is this request as long as requests come one at a time. The test that
        // sends two at once looks at no bodies.
        pedidos_.back().cuerpo = q.body;
        f = respuesta_;
      }
      // The handler is copied under the lock but called outside it: it may wait in
      // esperar_liberacion, which takes the same mutex, and would otherwise deadlock.
      if (f) f(q, r);
    };
    srv_->Post("/soporte", atender);
    // The second path is the target of the redirect test.
    srv_->Post("/otra", atender);
    // The system picks a free port, so several services can run side by side.
    puerto_ = srv_->bind_to_any_port("127.0.0.1");
    if (puerto_ <= 0) throw std::runtime_error("the test service could not bind");
    hilo_ = std::thread([this] { srv_->listen_after_bind(); });
    while (!srv_->is_running()) std::this_thread::sleep_for(1ms);
  }
  // The order matters: stalled answers are let go first, because the server's thread can't end
  // while a handler still waits, and the join would hang on it.
  ~ServicioDePrueba() {
    liberar();
    srv_->stop();
    hilo_.join();
  }

  std::string base() const { return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(puerto_); }
  void responder(Respuesta f) {
    std::lock_guard<std::mutex> l(m_);
    respuesta_ = std::move(f);
  }
  // Returns a copy made under the lock, so a test can walk through it while the server goes on
  // noting requests.
  std::vector<Pedido> pedidos() {
    std::lock_guard<std::mutex> l(m_);
    return pedidos_;
  }
  // A stalled answer waits here until the test lets it go (at the latest when the service ends).
  void esperar_liberacion() {
    std::unique_lock<std::mutex> l(m_);
    // The predicate makes a release that came before the wait count as well. After 60 seconds the
    // handler goes on regardless, so a failed test can't hang forever.
    cv_.wait_for(l, 60s, [this] { return liberado_; });
  }
  // Stalled answers wait again.
  void retener() {
    // The released state lasts until it is taken back here; without this, a later stalled answer
    // would not wait at all.
    std::lock_guard<std::mutex> l(m_);
    liberado_ = false;
  }
  void liberar() {
    {
      std::lock_guard<std::mutex> l(m_);
      liberado_ = true;
    }
    cv_.notify_all();
  }

 private:
  bool tls_;
  std::unique_ptr<httplib::Server> srv_;
  int puerto_ = 0;
  std::thread hilo_;
  // Guards the release flag, the noted requests and the current answer, which the test thread and
  // the server's threads share.
  std::mutex m_;
  std::condition_variable cv_;
  bool liberado_ = false;
  std::vector<Pedido> pedidos_;
  // May be empty; the handler then leaves the answer as the server prepared it.
  Respuesta respuesta_;
};

// The copies are captured by value because the returned function outlives this call.
ServicioDePrueba::Respuesta fija(int estado, std::string cuerpo, std::string tipo = "application/json") {
  return [=](const httplib::Request&, httplib::Response& r) {
    r.status = estado;
    r.set_content(cuerpo, tipo.c_str());
  };
}

// A trusted test authority and a service whose certificate it issued for 127.0.0.1.
struct Entorno {
  // The order of the members is the order of their needs: the folder holds the authority's files,
  // the authority issues the certificate, and the service loads it. Destruction runs backwards, so
  // the service stops before the folder goes.
  CarpetaTemporal dir;
  AutoridadDePrueba ca{dir.ruta().string(), "ca"};
  AutoridadDePrueba::Emitido emitido = ca.emitir("servicio", "IP:127.0.0.1");
  ServicioDePrueba servicio{&emitido};

  Entorno() { sin_proxies(); }
  // The limit of 20 seconds is ample for a loopback answer; tests about the limit pass their own.
  AjustesSoporte ajustes(std::chrono::milliseconds limite = 20s) const {
    return AjustesSoporte{servicio_base(), std::filesystem::path(ca.ruta()), limite};
  }
  std::string servicio_base() const { return servicio.base(); }
};

json ticket_de_ejemplo() { return json{{"categoria", "Bug"}, {"asunto", "No abre"}, {"descripcion", "x"}}; }

// Looks at the default settings without sending anything: an https address, no extra authority, 25
// seconds, and an answer cap of 1 << 20, that is 1048576 bytes.
TEST(Soporte, ElProgramaUsaSuPropioServicioPorHttpsConElLimiteDeVeinticincoSegundos) {
  AjustesSoporte a;
  EXPECT_EQ(a.base.rfind("https://", 0), 0u);
  EXPECT_FALSE(a.autoridad_extra);
  EXPECT_EQ(a.limite, 25s);
  EXPECT_EQ(kTopeRespuestaSoporte, 1u << 20);
  EXPECT_EQ(
      mensaje_sin_conexion(),
      std::string("Couldn’t reach Corvessa Support. Check your internet connection, or email ") + kCorreoSoporte + ".");
  EXPECT_EQ(mensaje_ticket_rechazado(),
            std::string("Support couldn’t take the ticket. Please email ") + kCorreoSoporte + ".");
}

// Any 2xx is a success, with the body's JSON as its value or null when the body is not JSON. Other
// statuses show the service's own "error" if it is a text inside an object; a number, an array,
// HTML or an empty body gives the fixed message.
TEST(Soporte, CadaRespuestaDelServicio) {
  Entorno e;
  struct Caso {
    int estado;
    std::string cuerpo, tipo;
    json esperado;  // {"ok": …} or {"error": …}
  } casos[] = {
      {201,
       R"({"numero":"HK-1042","z":1,"a":[2]})",
       "application/json",
       {{"ok", json::parse(R"({"numero":"HK-1042","z":1,"a":[2]})")}}},
      {200, "", "application/json", {{"ok", nullptr}}},
      {200, "<html><body>Thanks</body></html>", "text/html", {{"ok", nullptr}}},
      {299, R"("recibido")", "application/json", {{"ok", "recibido"}}},
      {400,
       R"({"error":"The subject is missing.","codigo":7})",
       "application/json",
       {{"error", "The subject is missing."}}},
      {300, R"({"error":"Elige otro."})", "application/json", {{"error", "Elige otro."}}},
      {500, "<html><body>Internal Server Error</body></html>", "text/html", {{"error", mensaje_ticket_rechazado()}}},
      {500, R"({"error":42})", "application/json", {{"error", mensaje_ticket_rechazado()}}},
      {503, R"(["error","x"])", "application/json", {{"error", mensaje_ticket_rechazado()}}},
      {404, "", "text/plain", {{"error", mensaje_ticket_rechazado()}}},
  };
  AppDePrueba a(e.ajustes());
  for (const auto& c : casos) {
    e.servicio.responder(fija(c.estado, c.cuerpo, c.tipo));
    auto r = a.llamar("enviar_ticket", {{"ticket", ticket_de_ejemplo()}});
    EXPECT_EQ(r, c.esperado) << c.estado << " " << c.cuerpo;
    // The service's own member order reaches the page unchanged.
    if (c.esperado.contains("ok")) {
      EXPECT_EQ(json_compacto(r["ok"]), json_compacto(c.esperado["ok"]));
    }
  }
  // One request per case: a failing status such as 503 is not tried again.
  EXPECT_EQ(e.servicio.pedidos().size(), std::size(casos));
}

TEST(Soporte, ElTicketVaComoJsonCompactoConLasClavesOrdenadasATodaProfundidad) {
  Entorno e;
  e.servicio.responder(fija(201, R"({"numero":"HK-7"})"));
  // Members in the page's order, nested objects inside objects and arrays, text beyond ASCII.
  auto args = json::parse(R"({"ticket":{"sistema":{"version":"0.3.10","app":"Halvenkit Data",
      "open_files":[{"type":"csv","rows":3,"name":"Año ñandú.csv"}]},"categoria":"Bug",
      "asunto":"Café — ✓ 日本","descripcion":"línea 1\nlínea 2 \"citada\"",
      "contacto":{"correo":"a@b.c","nombre":"Zoë"},"Ásunto":1,"Zeta":2}})");
  AppDePrueba a(e.ajustes());
  EXPECT_EQ(a.llamar("enviar_ticket", args), (json{{"ok", {{"numero", "HK-7"}}}}));
  auto p = e.servicio.pedidos();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].metodo, "POST");
  EXPECT_EQ(p[0].ruta, "/soporte");
  EXPECT_EQ(p[0].tipo, "application/json");
  // Keys are sorted by their bytes, so "Zeta" comes before the lower-case names and "Ásunto",
  // whose first byte is 0xC3, comes last. Text beyond ASCII is sent as it is, not as escapes.
  EXPECT_EQ(p[0].cuerpo,
            "{\"Zeta\":2,\"asunto\":\"Café — ✓ 日本\",\"categoria\":\"Bug\","
            "\"contacto\":{\"correo\":\"a@b.c\",\"nombre\":\"Zoë\"},"
            "\"descripcion\":\"línea 1\\nlínea 2 \\\"citada\\\"\","
            "\"sistema\":{\"app\":\"Halvenkit Data\",\"open_files\":[{\"name\":\"Año ñandú.csv\",\"rows\":3,"
            "\"type\":\"csv\"}],\"version\":\"0.3.10\"},\"Ásunto\":1}");
}

// A ticket given as null is a value and is sent as the body "null". A missing ticket is refused
// before anything is sent, so the count of requests stays at one.
TEST(Soporte, TicketNuloYTicketAusente) {
  Entorno e;
  e.servicio.responder(fija(200, R"({"ok":true})"));
  AppDePrueba a(e.ajustes());
  EXPECT_EQ(a.llamar("enviar_ticket", {{"ticket", nullptr}}), (json{{"ok", {{"ok", true}}}}));
  ASSERT_EQ(e.servicio.pedidos().size(), 1u);
  EXPECT_EQ(e.servicio.pedidos()[0].cuerpo, "null");
  EXPECT_EQ(a.llamar("enviar_ticket", {{"otro", 1}}), (json{{"error",
                                                             "invalid args `ticket` for command `enviar_ticket`: "
                                                             "command enviar_ticket missing required key ticket"}}));
  EXPECT_EQ(e.servicio.pedidos().size(), 1u);
}

// The slash at the end of the base must not lead to "//soporte". The ticket is the bare number 1,
// since any JSON value can be sent.
TEST(Soporte, UnaBaseConBarraFinalVaIgualASoporte) {
  Entorno e;
  e.servicio.responder(fija(200, "{}"));
  auto ajustes = e.ajustes();
  ajustes.base += "/";
  EXPECT_EQ(enviar_ticket(1, ajustes).valor(), json::object());
  ASSERT_EQ(e.servicio.pedidos().size(), 1u);
  EXPECT_EQ(e.servicio.pedidos()[0].ruta, "/soporte");
}

// Covers a closed port, a missing or wrong authority, a wrong host name and plain http. Each gives
// the same message for the user, and the services' request lists prove that no ticket left the
// client.
TEST(Soporte, SinServicioNiConfianzaNoSeEnviaNada) {
  Entorno e;
  e.servicio.responder(fija(200, "{}"));
  // A port nobody listens on.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t largo = sizeof dir;
  // With the port left at zero the system chooses a free one and getsockname tells which. Closing
  // the socket then leaves a port number with no listener behind it.
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&dir), &largo), 0);
  ::close(s);
  auto cerrado = e.ajustes();
  cerrado.base = "https://127.0.0.1:" + std::to_string(ntohs(dir.sin_port));
  EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), cerrado).error(), mensaje_sin_conexion());

  // The service's authority is not trusted: only the system's are.
  auto sin_ca = e.ajustes();
  sin_ca.autoridad_extra.reset();
  EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), sin_ca).error(), mensaje_sin_conexion());

  // Another authority is trusted instead.
  AutoridadDePrueba otra(e.dir.ruta().string(), "otra");
  auto ajena = e.ajustes();
  ajena.autoridad_extra = otra.ruta();
  EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), ajena).error(), mensaje_sin_conexion());
  // The handshake failed both times, so the service never saw a request, not even its headers.
  EXPECT_TRUE(e.servicio.pedidos().empty());

  // A trusted certificate for another host name.
  auto nombre_ajeno = e.ca.emitir("ajeno", "DNS:otro.invalid");
  // The trusted authority issued this certificate too, so the host name is the one thing that
  // doesn't match.
  ServicioDePrueba mal_nombre(&nombre_ajeno);
  mal_nombre.responder(fija(200, "{}"));
  auto a_mal_nombre = e.ajustes();
  a_mal_nombre.base = mal_nombre.base();
  EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), a_mal_nombre).error(), mensaje_sin_conexion());
  EXPECT_TRUE(mal_nombre.pedidos().empty());

  // Plain http is never used.
  ServicioDePrueba plano(nullptr);
  plano.responder(fija(200, "{}"));
  for (std::string base : {plano.base(), "HTTP" + plano.base().substr(4)}) {
    auto a_plano = e.ajustes();
    a_plano.base = base;
    EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), a_plano).error(), mensaje_sin_conexion()) << base;
  }
  EXPECT_TRUE(plano.pedidos().empty());
}

// An authority file that exists but holds no certificate stops the sending with a message that
// names the file. The ticket is not sent with the system's authorities alone.
TEST(Soporte, UnaAutoridadExtraIlegibleNoEnviaNada) {
  Entorno e;
  e.servicio.responder(fija(200, "{}"));
  auto ajustes = e.ajustes();
  ajustes.autoridad_extra = e.dir.escribir("vacia.pem", "no es un certificado\n");
  auto r = enviar_ticket(ticket_de_ejemplo(), ajustes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Can't set up the connection: no certificate authority could be read from " +
                           e.dir.ruta("vacia.pem") + ".");
  EXPECT_TRUE(e.servicio.pedidos().empty());
}

TEST(Soporte, UnaRedireccionNoSeSigue) {
  Entorno e;
  const std::string destino = e.servicio_base() + "/otra";
  for (int estado : {301, 302, 307, 308}) {
    // The handler refers to the loop's status by reference, which works because each ticket is
    // answered within its own turn of the loop.
    e.servicio.responder([&](const httplib::Request& q, httplib::Response& r) {
      if (q.path == "/otra") {
        r.status = 200;
        r.set_content(R"({"seguida":true})", "application/json");
      } else {
        r.set_redirect(destino, estado);
      }
    });
    // A redirect counts as any other status outside 2xx, and without a JSON error in its body it
    // gives the fixed message.
    EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), e.ajustes()).error(), mensaje_ticket_rechazado()) << estado;
  }
  // Following by GET would show here as well, since requests are noted before they are routed.
  for (const auto& p : e.servicio.pedidos()) EXPECT_EQ(p.ruta, "/soporte");
}

// The quotes count towards the size: justa has 1 + 1048574 + 1 = 1048576 bytes, exactly the cap,
// and larga has one more.
TEST(Soporte, UnaRespuestaMayorQueElTopeNoSeLee) {
  Entorno e;
  // Exactly at the cap: read. One byte more: not JSON, whatever it holds.
  const std::string justa = "\"" + std::string(kTopeRespuestaSoporte - 2, 'x') + "\"";
  const std::string larga = "\"" + std::string(kTopeRespuestaSoporte - 1, 'x') + "\"";
  // This is valid JSON of over 8 MiB with a proper "error" text, so the last check can tell a body
  // that was given up from one that was read.
  const std::string enorme = R"({"error":"Too big.","relleno":")" + std::string(8 << 20, 'x') + "\"}";
  e.servicio.responder(fija(200, justa));
  EXPECT_EQ(*enviar_ticket(ticket_de_ejemplo(), e.ajustes()), json(justa.substr(1, justa.size() - 2)));
  e.servicio.responder(fija(200, larga));
  // The 200 status had already arrived, so the ticket counts as taken and only the body is lost.
  EXPECT_EQ(*enviar_ticket(ticket_de_ejemplo(), e.ajustes()), json(nullptr));
  e.servicio.responder(fija(200, enorme));
  EXPECT_EQ(*enviar_ticket(ticket_de_ejemplo(), e.ajustes()), json(nullptr));
  e.servicio.responder(fija(400, enorme));
  EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), e.ajustes()).error(), mensaje_ticket_rechazado());
}

// 200000 open brackets stay under the size cap, so the depth alone makes the body count as no
// JSON. With 100 levels it is read, and the outermost array has one element.
TEST(Soporte, UnaRespuestaAnidadaSinFinNoSeLee) {
  Entorno e;
  e.servicio.responder(fija(200, std::string(200000, '[') + std::string(200000, ']')));
  EXPECT_EQ(*enviar_ticket(ticket_de_ejemplo(), e.ajustes()), json(nullptr));
  e.servicio.responder(fija(200, std::string(100, '[') + std::string(100, ']')));
  EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), e.ajustes())->size(), 1u);
}

// The only slow test: the limit is shortened to one second here (the program's own is checked
// above), so that the suite stays quick.
TEST(Soporte, UnServicioQueNoContestaAgotaElLimite) {
  Entorno e;
  e.servicio.responder([&](const httplib::Request&, httplib::Response& r) {
    e.servicio.esperar_liberacion();
    r.set_content(R"({"tarde":true})", "application/json");
  });
  auto inicio = std::chrono::steady_clock::now();
  EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), e.ajustes(1s)).error(), mensaje_sin_conexion());
  // The lower bound shows that the client really waited for its limit and did not fail at once for
  // another reason.
  EXPECT_GE(std::chrono::steady_clock::now() - inicio, 1s);
  EXPECT_EQ(e.servicio.pedidos().size(), 1u);
  e.servicio.liberar();

  e.servicio.retener();
  // A 2xx whose body stalls after its header block: the answer came, its body counts as no JSON.
  // The limit leaves a loaded machine time to send the header block before it runs out.
  e.servicio.responder([&](const httplib::Request&, httplib::Response& r) {
    r.status = 201;
    // With a chunked body the status and headers go out first. The client then receives only the
    // opening of an object, which is not complete JSON.
    r.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      sink.write("{\"a\":", 5);
      e.servicio.esperar_liberacion();
      sink.done();
      return true;
    });
  });
  auto respuesta = enviar_ticket(ticket_de_ejemplo(), e.ajustes(3s));
  ASSERT_TRUE(respuesta.ok()) << respuesta.error();
  // The ticket was accepted with 201, so running out of time in the body must not tell the user
  // that support couldn't be reached.
  EXPECT_EQ(*respuesta, json(nullptr));
  e.servicio.liberar();

  // A limit of zero still stops the exchange.
  e.servicio.retener();
  e.servicio.responder([&](const httplib::Request&, httplib::Response&) { e.servicio.esperar_liberacion(); });
  // Zero must not be taken to mean "no limit": the service holds its answer back, so an exchange
  // without a limit would go on until the release.
  EXPECT_EQ(enviar_ticket(ticket_de_ejemplo(), e.ajustes(0ms)).error(), mensaje_sin_conexion());
}

TEST(Soporte, ElTicketContestaDesdeUnaTareaSinDetenerAlQueLlama) {
  Entorno e;
  e.servicio.responder([&](const httplib::Request&, httplib::Response& r) {
    e.servicio.esperar_liberacion();
    r.status = 201;
    r.set_content(R"({"numero":"HK-9"})", "application/json");
  });
  AppDePrueba a(e.ajustes());
  // Carries the reply and the id of the thread that delivered it back to the test.
  std::promise<std::pair<std::string, std::thread::id>> p;
  auto llegada = p.get_future();
  int respuestas = 0;
  // The return value says that the command was recognised; the answer itself comes later, through
  // the callback.
  bool atendido =
      despachar_comando(*a.app, "enviar_ticket", {{"ticket", ticket_de_ejemplo()}}, [&](Resultado<std::string> r) {
        ++respuestas;
        p.set_value({r ? *r : r.error(), std::this_thread::get_id()});
      });
  EXPECT_TRUE(atendido);
  // The call has returned while the service still holds the answer back; other commands run.
  EXPECT_EQ(llegada.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(a.llamar("autoprueba"), (json{{"ok", false}}));
  e.servicio.liberar();
  auto [texto, hilo] = llegada.get();
  EXPECT_EQ(texto, R"({"numero":"HK-9"})");
  // The callback runs on the task's thread, so whoever passes one must not count on being called
  // on its own.
  EXPECT_NE(hilo, std::this_thread::get_id());
  // After this no task can touch the locals captured by reference, and the counter can be read
  // without a lock.
  a.app.reset();  // waits for the task
  EXPECT_EQ(respuestas, 1);
}

TEST(Soporte, DosTicketsVanALaVez) {
  Entorno e;
  std::mutex m;
  std::condition_variable cv;
  int llegados = 0;
  e.servicio.responder([&](const httplib::Request&, httplib::Response& r) {
    std::unique_lock<std::mutex> l(m);
    ++llegados;
    cv.notify_all();
    // Each handler waits for the other request to arrive. If tickets went one after the other, the
    // first would give up after 10 seconds and answer false.
    bool juntos = cv.wait_for(l, 10s, [&] { return llegados == 2; });
    r.set_content(json{{"juntos", juntos}}.dump(), "application/json");
  });
  AppDePrueba a(e.ajustes());
  std::vector<std::future<json>> llamadas;
  for (int i = 0; i < 2; ++i)
    llamadas.push_back(std::async(std::launch::async, [&a, i] { return a.llamar("enviar_ticket", {{"ticket", i}}); }));
  for (auto& l : llamadas) EXPECT_EQ(l.get(), (json{{"ok", {{"juntos", true}}}}));
}

// An exception in the work becomes an ordinary answer with the fixed message. An exception in the
// responder is swallowed, and the responder is not called a second time for it.
TEST(Soporte, UnaTareaQueFallaContestaUnaVez) {
  AppDePrueba a;
  std::promise<std::string> p;
  auto llegada = p.get_future();
  // Atomic because the responders run on task threads.
  std::atomic<int> respuestas{0};
  responder_desde_tarea(
      *a.app, [](App&, const json&) -> Respuesta { throw std::runtime_error("fault"); }, json::object(),
      [&](Resultado<std::string> r) {
        ++respuestas;
        p.set_value(r ? *r : r.error());
      });
  EXPECT_EQ(llegada.get(), kMensajeEnvenenado);
  // A responder that fails is no fault of the program's.
  responder_desde_tarea(
      *a.app, [](App&, const json&) -> Respuesta { return json(1); }, json::object(),
      [&](Resultado<std::string>) {
        ++respuestas;
        throw std::runtime_error("responder");
      });
  a.app.reset();
  // One call for each task: a second answer after the throwing responder would make it three.
  EXPECT_EQ(respuestas.load(), 2);
}

// Feeds the command-line runner four JSON lines. The answers must come out in the order of the
// input, although the first one takes the longest.
TEST(Soporte, ElEjecutorEsperaAlTicketYLeeSusDosVariables) {
  Entorno e;
  e.servicio.responder([](const httplib::Request&, httplib::Response& r) {
    // The delay gives the following commands time to overtake the ticket if the runner did not
    // wait for it.
    std::this_thread::sleep_for(200ms);
    r.status = 201;
    r.set_content(R"({"numero":"HK-12"})", "application/json");
  });
  auto entrada = e.dir.escribir("entrada.jsonl",
                                "{\"cmd\":\"enviar_ticket\",\"args\":{\"ticket\":{\"b\":1,\"a\":\"ñ\"}}}\n"
                                "{\"cmd\":\"archivos_iniciales\"}\n"
                                "{\"cmd\":\"enviar_ticket\",\"args\":{}}\n"
                                "{\"cmd\":\"info_sistema\",\"args\":{\"nombres\":false}}\n");
  // The configuration folder is the temporary one, so the preferences of whoever runs the tests
  // stay out of it. The other two variables give the runner the service address and the extra
  // authority.
  std::string orden = "XDG_CONFIG_HOME='" + e.dir.ruta().string() + "' HALVENKIT_SOPORTE='" + e.servicio_base() +
                      "' HALVENKIT_CA='" + e.ca.ruta() + "' '" + std::string(HK_CMD) + "' < '" + entrada + "'";
  auto [estado, salida] = prueba::ejecutar_orden(orden);
  EXPECT_EQ(estado, 0);
  // The last answer depends on the machine, so it is cut off here and only its beginning is
  // checked below.
  auto lineas = salida.substr(0, salida.find("{\"ok\":{\"app\""));
  EXPECT_EQ(
      lineas,
      "{\"ok\":{\"numero\":\"HK-12\"}}\n"
      "{\"ok\":[]}\n"
      "{\"error\":\"invalid args `ticket` for command `enviar_ticket`: command enviar_ticket missing required key "
      "ticket\"}\n");
  EXPECT_NE(salida.find("{\"ok\":{\"app\":\"Halvenkit Data\""), std::string::npos) << salida;
  auto pedidos = e.servicio.pedidos();
  // The ticket without its argument was refused inside the runner, so the service saw a single
  // request, whose keys arrive sorted: b, a became a, b.
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(pedidos[0].cuerpo, "{\"a\":\"ñ\",\"b\":1}");
}

}  // namespace
}  // namespace hk
