#include "web/anfitrion_web.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "base/error_so.h"
#include "json_registros.h"
#include "puente.h"

namespace hk::web {

Resultado<std::string> token_aleatorio() {
  unsigned char b[16];
  size_t leidos = 0;
  while (leidos < sizeof b) {
    ssize_t n = ::getrandom(b + leidos, sizeof b - leidos, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallo_so(errno);
    }
    leidos += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string t;
  for (unsigned char c : b) {
    t += hex[c >> 4];
    t += hex[c & 15];
  }
  return t;
}

AnfitrionWeb::AnfitrionWeb(App& app, const ContextoApp& contexto) : app_(app), contexto_(contexto) {}

Resultado<std::string> AnfitrionWeb::enlazar() {
  auto t = token_aleatorio();
  if (!t) return t.fallo();
  token_ = *t;
  puerto_ = servidor_.bind_to_any_port("127.0.0.1");
  if (puerto_ <= 0) return fallo("could not listen on 127.0.0.1");
  origen_ = "http://127.0.0.1:" + std::to_string(puerto_);
  politica_ = politica_servida(contexto_, origen_);
  rutas();
  return origen_ + "/" + token_ + "/";
}

void AnfitrionWeb::servir() {
  if (!detenido_) servidor_.listen_after_bind();
  servido_ = true;
}

// Answers travel over loopback: compressing them costs far more than sending them. The library
// compresses "application/json" exactly, so naming the character set keeps them as they are.
constexpr const char* kTipoJson = "application/json; charset=utf-8";

void AnfitrionWeb::detener() {
  detenido_ = true;
  eventos_.detener();
  // The server stops only once it listens: a stop asked for while it is starting waits for it.
  while (!servidor_.is_running() && !servido_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  servidor_.stop();
}

void AnfitrionWeb::responder_fallo(httplib::Response& res, int estado, const std::string& texto) {
  res.status = estado;
  res.set_content(json_compacto(json{{"error", texto}}), kTipoJson);
}

// Requests must name this host as it was bound (no other host name reaches it), and a
// request that carries an origin must come from the page itself.
bool AnfitrionWeb::origen_propio(const httplib::Request& req) const {
  if (req.get_header_value("Host") != "127.0.0.1:" + std::to_string(puerto_)) return false;
  if (req.has_header("Origin") && req.get_header_value("Origin") != origen_) return false;
  return true;
}

void AnfitrionWeb::rutas() {
  const std::string base = "/" + token_ + "/";

  servidor_.set_default_headers({{"Cache-Control", "no-store"},
                                 {"X-Content-Type-Options", "nosniff"},
                                 {"Referrer-Policy", "no-referrer"},
                                 {"Cross-Origin-Resource-Policy", "same-origin"},
                                 {"Content-Security-Policy", politica_}});
  servidor_.set_payload_max_length(64u << 20);

  // Everything that is not answered below is 404, with no body that names anything.
  servidor_.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404) res.set_content("Not found", "text/plain");
  });

  servidor_.set_pre_routing_handler([this, base](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind(base, 0) != 0 || !origen_propio(req)) {
      res.status = 404;
      res.set_content("Not found", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // The page's files.
  servidor_.Get(base + "(.*)", [this](const httplib::Request& req, httplib::Response& res) {
    std::string ruta = "/" + std::string(req.matches[1]);
    if (ruta == "/") ruta = "/" + contexto_.ventana.contenido;
    if (ruta == "/puente/eventos") {
      auto oyente = eventos_.suscribir();
      if (!oyente) {
        res.status = 503;
        res.set_content("Too many event streams", "text/plain");
        return;
      }
      res.set_header("X-Accel-Buffering", "no");
      res.set_chunked_content_provider(
          "text/event-stream",
          [this, oyente](size_t, httplib::DataSink& sink) {
            // The wait for the next event goes by seconds: a client that went away is let go
            // within one; after 15 quiet ones a keep-alive comment goes out.
            for (int i = 0; i < 15; ++i) {
              if (detenido_ || !sink.is_writable()) return false;
              auto s = eventos_.siguiente(oyente, 1000);
              if (s.fin || detenido_) return false;
              if (s.bloque) return sink.write(s.bloque->data(), s.bloque->size());
            }
            static const std::string kVivo = ": sigo aqui\n\n";
            return sink.write(kVivo.data(), kVivo.size());
          },
          [this, oyente](bool) { eventos_.desuscribir(oyente); });
      return;
    }
    auto datos = leer_recurso(contexto_.recursos.archivos, ruta);
    if (!datos) {
      res.status = 404;
      res.set_content("Not found", "text/plain");
      return;
    }
    res.set_content(*datos, std::string(tipo_contenido(ruta)));
  });

  // Commands: the body is the arguments object.
  servidor_.Post(base + "puente/([^/]+)", [this](const httplib::Request& req, httplib::Response& res) {
    std::string nombre = req.matches[1];
    auto args = leer_json_mensaje(req.body.empty() ? std::string_view("{}") : std::string_view(req.body));
    if (!args) return responder_fallo(res, 422, args.error());
    if (!args->is_object() && !args->is_null())
      return responder_fallo(res, 422, "invalid args: " + tipo_invalido(*args, "a map").texto);
    // The command runs on the commands' thread; one that runs as a task answers later, from
    // another thread: wait for it either way.
    auto promesa = std::make_shared<std::promise<Resultado<std::string>>>();
    auto llegada = promesa->get_future();
    comandos_.encargar([this, promesa, nombre = std::move(nombre), args = std::move(*args)] {
      try {
        atender_comando(app_, nombre, args, [promesa](Resultado<std::string> r) { promesa->set_value(std::move(r)); });
      } catch (...) {
        // Out of memory while the call was being made: it still answers, without asking for more.
        try {
          promesa->set_value(Resultado<std::string>(fallo_sin_memoria()));
        } catch (...) {
        }
      }
    });
    Resultado<std::string> r = llegada.get();
    if (!r) return responder_fallo(res, 422, r.error());
    res.set_content(*r, kTipoJson);
  });

  servidor_.Post(base + "servicio", [this](const httplib::Request& req, httplib::Response& res) {
    auto m = leer_json_mensaje(req.body);
    if (!m) return responder_fallo(res, 422, m.error());
    if (!m->is_object() || !m->contains("servicio"))
      return responder_fallo(res, 422, "a service message is a JSON object {\"servicio\": NAME, ...}");
    // The update services answer later, from another thread: wait for the answer.
    auto promesa = std::make_shared<std::promise<Resultado<std::string>>>();
    auto llegada = promesa->get_future();
    atender_servicio(
        contexto_, contexto_.ventana.etiqueta, dialogos_, *m,
        [promesa](Resultado<std::string> r) { promesa->set_value(std::move(r)); }, actualizacion_);
    Resultado<std::string> r = llegada.get();
    if (!r) return responder_fallo(res, 422, r.error());
    res.set_content(*r, kTipoJson);
  });

  // Test scripting.
  servidor_.Post(base + "prueba/dialogo", [this](const httplib::Request& req, httplib::Response& res) {
    auto m = leer_json_mensaje(req.body);
    if (!m) return responder_fallo(res, 422, m.error());
    auto r = dialogos_.encolar(*m);
    if (!r) return responder_fallo(res, 422, r.error());
    res.set_content("null", kTipoJson);
  });

  servidor_.Post(base + "prueba/soltar", [this](const httplib::Request& req, httplib::Response& res) {
    auto m = leer_json_mensaje(req.body);
    if (!m) return responder_fallo(res, 422, m.error());
    const char* forma = "a drop is {\"tipo\": \"enter\"|\"over\"|\"drop\"|\"leave\", \"rutas\": [path, ...]}";
    if (!m->is_object() || !m->contains("tipo") || !(*m)["tipo"].is_string()) return responder_fallo(res, 422, forma);
    std::string tipo = (*m)["tipo"];
    if (tipo != "enter" && tipo != "over" && tipo != "drop" && tipo != "leave") return responder_fallo(res, 422, forma);
    std::vector<std::string> rutas;
    if (auto it = m->find("rutas"); it != m->end() && !it->is_null()) {
      if (!it->is_array()) return responder_fallo(res, 422, forma);
      for (const auto& x : *it) {
        auto r = leer_ruta(x);
        if (!r)
          return responder_fallo(res, 422, r.tipo() == TipoFallo::entrada ? "invalid rutas: " + r.error() : forma);
        rutas.push_back(std::move(*r));
      }
    }
    // The page may still be connecting its event stream: wait a little for it.
    if (!eventos_.esperar_oyente(10000)) return responder_fallo(res, 422, "no page is listening for events");
    eventos_.emitir("arrastre", datos_arrastre(tipo, rutas));
    res.set_content("null", kTipoJson);
  });
}

}  // namespace hk::web
