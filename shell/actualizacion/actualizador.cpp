/*
 * Takes an update from manifest text to installed files. The manifest yields an offer only if its
 * version is newer and it lists a package for the platform. Installing checks the offer's fields
 * first, then streams the package into an unnamed temporary file while feeding the same bytes to
 * the signature check. The package reaches the installer only after the size matches and the
 * signature verifies.
 */
#include "actualizacion/actualizador.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "actualizacion/firma.h"
#include "actualizacion/paquete.h"
#include "actualizacion/version.h"
#include "base/error_so.h"

namespace hk::actualizacion {

namespace fs = std::filesystem;

namespace {

// Closes the descriptor on every way out of the install; as the file has no name by then, its
// space is released once no descriptor holds it.
class Temporal {
 public:
  ~Temporal() {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
};

Resultado<void> escribir_todo(int fd, const char* p, size_t n) {
  while (n > 0) {
    // A write may take fewer bytes than asked, so the loop advances by what was taken; an
    // interrupted call is simply repeated.
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fallo("Can't keep the download: " + error_so(errno));
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return exito();
}

// Whole mebibytes read as such, so 536870912 gives "512 MiB", while 1500000 gives "1500000 bytes".
std::string medida(uint64_t bytes) {
  if (bytes % (uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string plataforma_propia() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-other";
#endif
}

std::optional<fs::path> raiz_instalada(const fs::path& programa) {
  const fs::path bin = programa.parent_path();
  if (bin.filename() != "bin") return std::nullopt;
  const fs::path raiz = bin.parent_path();
  // The error code overload keeps an unreadable path from throwing; it counts as not installed.
  std::error_code ec;
  if (!fs::is_directory(raiz / "lib" / "halvenkit-data", ec)) return std::nullopt;
  return raiz;
}

json json_oferta(const Oferta& o) {
  json j = json::object();
  j["version"] = o.version;
  j["version_actual"] = o.version_actual;
  j["fecha"] = o.fecha;
  j["notas"] = o.notas;
  return j;
}

Resultado<std::optional<Oferta>> leer_manifiesto(std::string_view texto, const VersionSemantica& actual,
                                                 std::string_view plataforma) {
  const Fallo malo = fallo("The update service's answer is not a valid update manifest.");
  // Parsing with exceptions off returns a discarded value for bad JSON, which the next check turns
  // into a failure.
  json m = json::parse(texto, nullptr, false);
  if (m.is_discarded() || !m.is_object()) return malo;
  auto texto_de = [&](const json& o, const char* clave) -> std::optional<std::string> {
    auto it = o.find(clave);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto v = texto_de(m, "version");
  if (!v) return malo;
  auto version = leer_version(*v);
  if (!version) return malo;
  // The version is compared before the packages are looked at, so a manifest that is not newer
  // gives no offer even if its package list is malformed.
  if (comparar_versiones(*version, actual) <= 0) return std::optional<Oferta>();
  auto paquetes = m.find("paquetes");
  if (paquetes == m.end() || !paquetes->is_object()) return malo;
  auto paquete = paquetes->find(std::string(plataforma));
  // A newer version that has no package for this machine is no offer.
  if (paquete == paquetes->end()) return std::optional<Oferta>();
  if (!paquete->is_object()) return malo;
  Oferta o;
  o.version = *v;
  o.version_actual = actual.texto();
  o.fecha = texto_de(m, "fecha").value_or("");
  o.notas = texto_de(m, "notas").value_or("");
  auto url = texto_de(*paquete, "url");
  if (!url) return malo;
  o.url = *url;
  // A missing signature or size does not spoil the offer here; instalar_actualizacion refuses to
  // go on without either.
  o.firma = texto_de(*paquete, "firma");
  // A negative, fractional or quoted size leaves the field empty.
  if (auto t = paquete->find("tamano"); t != paquete->end() && t->is_number_unsigned()) o.tamano = t->get<uint64_t>();
  return std::optional<Oferta>(std::move(o));
}

Resultado<std::optional<Oferta>> buscar_actualizacion(const AjustesActualizacion& a, const VersionSemantica& actual) {
  if (a.manifiesto.empty()) return fallo("This copy of Halvenkit Data has no update address.");
  auto texto = leer_https(a.manifiesto, a.red, kTopeManifiesto);
  if (!texto) return texto.fallo();
  return leer_manifiesto(*texto, actual, a.plataforma);
}

Resultado<void> instalar_actualizacion(const Oferta& o, const AjustesActualizacion& a, const VersionSemantica& actual,
                                       const AlProgreso& progreso) {
  // Everything that can be checked before a byte is fetched.
  auto version = leer_version(o.version);
  if (!version || comparar_versiones(*version, actual) <= 0)
    return fallo("Version " + o.version + " is not newer than this one (" + actual.texto() + ").");
  if (!es_https(o.url)) return fallo("The update address doesn’t use HTTPS.");
  if (!o.firma || o.firma->empty()) return fallo("The update package has no signature.");
  auto firma = leer_firma(*o.firma);
  if (!firma) return firma.fallo();
  auto clave = leer_clave_publica(a.clave_publica);
  if (!clave) return fallo("This copy of Halvenkit Data has no valid update key, so it can’t verify updates.");
  if (!o.tamano) return fallo("The update manifest doesn’t state the package's size.");
  if (*o.tamano > a.tope) return fallo("The update package is larger than " + medida(a.tope) + ".");

  // The download goes into a file of its own that has no name: nothing is left behind.
  Temporal tmp;
  std::error_code ec;
  fs::path carpeta_temporal = fs::temp_directory_path(ec);
  if (ec) carpeta_temporal = "/tmp";
  std::string plantilla = (carpeta_temporal / "halvenkit-update-XXXXXX").string();
  // mkostemp writes the chosen name over the X characters, so it needs a mutable buffer, and the
  // unlink below relies on that rewritten name.
  tmp.fd = ::mkostemp(plantilla.data(), O_CLOEXEC);
  if (tmp.fd < 0) return fallo("Can't keep the download: " + error_so(errno));
  ::unlink(plantilla.c_str());

  // Takes the bytes in order as they arrive, so the check needs no second pass over the file.
  Firmador firmador(o.version, a.plataforma);
  const uint64_t total = *o.tamano;
  // sin_avisar holds the bytes since the last event, so the progress events add up to the total.
  // For a 10 MiB package 1% is 104857 bytes, and the 262144 floor applies.
  uint64_t recibidos = 0, sin_avisar = 0;
  // Progress goes out about every 1% (at least every 256 KiB), not for every piece.
  const uint64_t paso = std::max<uint64_t>(total / 100, 256 * 1024);
  // The callback can only answer true or false, so the reason for a failed write is kept out here.
  Resultado<void> escrito = exito();
  progreso({EventoDescarga::Tipo::inicio, 0, total});
  AlRecibir recibir = [&](const char* d, size_t n) {
    escrito = escribir_todo(tmp.fd, d, n);
    if (!escrito) return false;
    firmador.agregar(d, n);
    recibidos += n;
    sin_avisar += n;
    if (sin_avisar >= paso) {
      progreso({EventoDescarga::Tipo::progreso, sin_avisar, std::nullopt});
      sin_avisar = 0;
    }
    return true;
  };
  auto descargado = descargar_https(o.url, a.red, total, recibir);
  // Checked before the transfer's own result, which after a failed write would say only that the
  // download was stopped.
  if (!escrito) return escrito;
  if (!descargado) return descargado;
  // The declared size is also the transfer's cap, so a longer body has failed already and only a
  // shorter one can differ here.
  if (recibidos != total) return fallo("The download was cut short.");
  if (sin_avisar > 0) progreso({EventoDescarga::Tipo::progreso, sin_avisar, std::nullopt});
  // The end event means that all bytes arrived; verification and installation can still fail after
  // it.
  progreso({EventoDescarga::Tipo::fin, 0, std::nullopt});

  // This has to stay ahead of instalar_paquete, which must not see bytes that failed verification.
  if (!firmador.verificar(*firma, *clave)) return fallo("The update package's signature is not valid.");
  if (!a.raiz) return fallo("This copy of Halvenkit Data is not installed, so it can’t replace its files.");
  return instalar_paquete(tmp.fd, *a.raiz, a.programa);
}

}  // namespace hk::actualizacion
