// The signing command of updates (see the README, "Publishing an update"):
//   halvenkit-firmar clave SECRET_KEY_FILE
//   halvenkit-firmar publica SECRET_KEY_FILE
//   halvenkit-firmar paquete STAGED_TREE PACKAGE.zip
//   halvenkit-firmar manifiesto SECRET_KEY_FILE PACKAGE.zip VERSION URL [NOTES_FILE]
//       [--plataforma P] [--fecha TEXT]
// The secret key never enters the repository: `clave` refuses to write it inside a git work
// tree and writes it readable by its owner only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "actualizacion/actualizador.h"
#include "actualizacion/firma.h"
#include "actualizacion/paquete.h"
#include "base/error_so.h"
#include "contexto_app.h"
#include "json_lector.h"

namespace {

namespace fs = std::filesystem;
using namespace hk;
using namespace hk::actualizacion;

// Exit code 2 marks wrong usage; fallar returns 1 for a command that was understood but failed.
int uso() {
  std::cerr << "usage:\n"
               "  halvenkit-firmar clave SECRET_KEY_FILE\n"
               "  halvenkit-firmar publica SECRET_KEY_FILE\n"
               "  halvenkit-firmar paquete STAGED_TREE PACKAGE.zip\n"
               "  halvenkit-firmar manifiesto SECRET_KEY_FILE PACKAGE.zip VERSION URL [NOTES_FILE]"
               " [--plataforma P] [--fecha TEXT]\n";
  return 2;
}

int fallar(const std::string& texto) {
  std::cerr << "halvenkit-firmar: " << texto << "\n";
  return 1;
}

Resultado<std::string> leer_archivo(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return fallo("Can't read " + ruta.string() + ".");
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) return fallo("Can't read " + ruta.string() + ".");
  return s.str();
}

// Whether `ruta`'s folder or one above it is a git work tree.
bool dentro_de_git(const fs::path& ruta) {
  std::error_code ec;
  // weakly_canonical resolves links in the part of the path that exists, so a link into a work
  // tree is followed, and the key file itself need not exist yet.
  fs::path p = fs::weakly_canonical(fs::absolute(ruta, ec), ec).parent_path();
  for (; !p.empty(); p = p.parent_path()) {
    // Plain existence is enough, because .git is a file and not a folder in linked work trees.
    if (fs::exists(p / ".git", ec)) return true;
    // The parent of the root is the root itself, so without this test the loop would not end.
    if (p == p.root_path()) break;
  }
  return false;
}

int nueva_clave(const fs::path& ruta) {
  if (dentro_de_git(ruta)) return fallar("refusing to write a secret key inside a git work tree: " + ruta.string());
  auto clave = clave_nueva();
  if (!clave) return fallar(clave.error());
  const std::string texto = texto_clave_secreta(*clave);
  // O_EXCL makes the call fail when the name is already taken, so an existing key is not
  // overwritten.
  int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fallar("can't create " + ruta.string() + ": " + error_so(errno));
  // fchmod sets the mode exactly, whatever the umask did to the one given to open. A write shorter
  // than the text counts as a failure, and fsync comes before success is reported.
  bool ok = ::fchmod(fd, 0600) == 0 && ::write(fd, texto.data(), texto.size()) == static_cast<ssize_t>(texto.size()) &&
            ::fsync(fd) == 0;
  // close stands first in the condition so that it runs even when ok is already false.
  ok = (::close(fd) == 0) && ok;
  // Removing the file leaves no partial key behind, and lets a second try pass O_EXCL.
  if (!ok) {
    ::unlink(ruta.c_str());
    return fallar("can't write " + ruta.string());
  }
  std::cout << texto_clave_publica(clave->publica) << "\n";
  return 0;
}

Resultado<ClaveSecreta> cargar_clave(const fs::path& ruta) {
  auto texto = leer_archivo(ruta);
  if (!texto) return texto.fallo();
  return leer_clave_secreta(*texto);
}

std::string ahora_utc() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return b;
}

int manifiesto(const std::vector<std::string>& args) {
  std::vector<std::string> pos;
  std::string plataforma = plataforma_propia(), fecha = ahora_utc();
  // Options may stand anywhere among the other arguments; each takes the next argument as its
  // value, and a repeated one keeps the last.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--plataforma" && i + 1 < args.size())
      plataforma = args[++i];
    else if (args[i] == "--fecha" && i + 1 < args.size())
      fecha = args[++i];
    else
      pos.push_back(args[i]);
  }
  if (pos.size() < 4 || pos.size() > 5) return uso();
  const fs::path ruta_clave = pos[0], ruta_paquete = pos[1];
  const std::string version = pos[2], url = pos[3];
  if (!leer_version(version)) return fallar("not a semantic version: " + version);
  if (!es_https(url)) return fallar("the package's address must use https: " + url);
  std::string notas;
  if (pos.size() == 5) {
    auto n = leer_archivo(pos[4]);
    if (!n) return fallar(n.error());
    notas = *n;
  }
  auto clave = cargar_clave(ruta_clave);
  if (!clave) return fallar(clave.error());

  int fd = ::open(ruta_paquete.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fallar("can't read " + ruta_paquete.string() + ": " + error_so(errno));
  // The check and the signature use the same descriptor, so both concern the same open file even
  // if the path is replaced meanwhile.
  auto revisado = revisar_paquete(fd, "bin/halvenkit");
  Firmador firmador(version, plataforma);
  uint64_t tamano = 0;
  std::vector<char> b(1 << 16);
  ssize_t n = 0;
  // The check may have moved the file offset, so reading starts again at 0.
  if (revisado && ::lseek(fd, 0, SEEK_SET) == 0) {
    // Feeding the signer at most 64 KiB at a time avoids holding the whole package in memory;
    // tamano counts the bytes fed to it, not the size the file system reports.
    while ((n = ::read(fd, b.data(), b.size())) > 0) {
      firmador.agregar(b.data(), static_cast<size_t>(n));
      tamano += static_cast<uint64_t>(n);
    }
  }
  ::close(fd);
  // Results are judged only after the close, so no return below leaks the descriptor. n is
  // negative only when read failed; 0 is the end of the file.
  if (!revisado) return fallar(revisado.error());
  if (n < 0) return fallar("can't read " + ruta_paquete.string());
  if (tamano > kTopePaquete) return fallar("the package is larger than the program accepts (512 MiB)");

  json m = json::object();
  m["version"] = version;
  m["fecha"] = fecha;
  m["notas"] = notas;
  json p = json::object();
  p["url"] = url;
  p["tamano"] = tamano;
  p["firma"] = texto_firma(firmador.firmar(*clave));
  m["paquetes"] = json::object();
  m["paquetes"][plataforma] = p;
  std::cout << m.dump(2) << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return uso();
  const std::string orden = args[0];
  args.erase(args.begin());
  // A wrong number of arguments matches no branch and ends in uso; manifiesto counts its own
  // because its options vary.
  if (orden == "clave" && args.size() == 1) return nueva_clave(args[0]);
  if (orden == "publica" && args.size() == 1) {
    auto clave = cargar_clave(args[0]);
    if (!clave) return fallar(clave.error());
    std::cout << texto_clave_publica(clave->publica) << "\n";
    return 0;
  }
  if (orden == "paquete" && args.size() == 2) {
    auto r = empaquetar(args[0], args[1]);
    if (!r) return fallar(r.error());
    return 0;
  }
  if (orden == "manifiesto") return manifiesto(args);
  return uso();
}
