/*
 * Turns an installation's journal into text and back, and uses it to undo or finish the file
 * changes it lists. Writing goes through a second file renamed over the journal; reading accepts
 * the whole text or nothing. Recovery runs with the folder lock held: it drops a half-written
 * journal, applies the one found, then sweeps leftovers recognised by their names alone. The paths
 * in a journal are relative and are joined to the tree's root here. Folders are synced before the
 * journal is removed, so the record outlives the work it describes.
 */
#include "actualizacion/diario_instalacion.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <set>

#include "actualizacion/paquete.h"
#include "base/error_so.h"

namespace hk::actualizacion {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCabecera = "halvenkit-data installation 1";

const char* nombre_estado(EstadoDiario e) {
  switch (e) {
    case EstadoDiario::preparando: return "preparando";
    case EstadoDiario::reemplazando: return "reemplazando";
    case EstadoDiario::confirmado: return "confirmado";
  }
  return "";
}

// A path as one word of a line: spaces, control bytes and '%' as %XX.
std::string escapar(std::string_view ruta) {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : ruta) {
    // The journal splits lines at newlines and words at spaces, so neither may appear raw, and '%'
    // itself starts an escape. "a b%" becomes "a%20b%25", while bytes from 0x80 up, as in UTF-8
    // names, pass unchanged.
    if (c <= 0x20 || c == 0x7f || c == '%') {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    } else {
      r += static_cast<char>(c);
    }
  }
  return r;
}

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> desescapar(std::string_view palabra) {
  std::string r;
  for (size_t i = 0; i < palabra.size(); ++i) {
    if (palabra[i] != '%') {
      r += palabra[i];
      continue;
    }
    // Both digits must lie inside the word. "%20" has size 3, so at i = 0 the test 2 >= 3 lets it
    // through and 2 * 16 + 0 gives the space; "%2" has size 2 and is refused.
    if (i + 2 >= palabra.size()) return std::nullopt;
    int a = valor_hex(palabra[i + 1]), b = valor_hex(palabra[i + 2]);
    if (a < 0 || b < 0) return std::nullopt;
    r += static_cast<char>(a * 16 + b);
    i += 2;
  }
  // Checked after decoding, since an escape can stand for a '/' or a dot. Recovery renames and
  // deletes what these paths name, so one like "../x" must not get through.
  if (!ruta_de_paquete_valida(r)) return std::nullopt;
  return r;
}

std::vector<std::string_view> palabras(std::string_view linea) {
  std::vector<std::string_view> r;
  size_t inicio = 0;
  for (size_t i = 0; i <= linea.size(); ++i) {
    // The end of the line closes the last word too. Two spaces in a row give an empty word, which
    // leer_texto_diario's checks then refuse.
    if (i == linea.size() || linea[i] == ' ') {
      r.push_back(linea.substr(inicio, i - inicio));
      inicio = i + 1;
    }
  }
  return r;
}

Fallo fallo_ruta(const std::string& que, const fs::path& ruta, int numero) {
  return fallo("Can't " + que + " " + ruta.string() + ": " + error_so(numero), TipoFallo::sistema);
}

bool existe(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

void avisar(const AlCambiar& al_cambiar) {
  if (al_cambiar) al_cambiar();
}

// Removes a file that may already be gone.
Resultado<void> quitar(const fs::path& p, const AlCambiar& al_cambiar) {
  if (::unlink(p.c_str()) != 0) {
    // Already gone counts as done, so an interrupted recovery can repeat its steps; no change is
    // announced because none happened.
    if (errno == ENOENT) return exito();
    return fallo_ruta("remove", p, errno);
  }
  avisar(al_cambiar);
  return exito();
}

// Puts the old file `respaldo` back at `destino`. When both are names of the same file (the
// old file got its second name and was not replaced yet) the rename does nothing, and the
// second name is removed.
Resultado<void> devolver(const fs::path& respaldo, const fs::path& destino, const AlCambiar& al_cambiar) {
  if (::rename(respaldo.c_str(), destino.c_str()) != 0) {
    if (errno == ENOENT) return exito();
    return fallo_ruta("put back", destino, errno);
  }
  avisar(al_cambiar);
  return quitar(respaldo, al_cambiar);
}

Resultado<void> sincronizar_carpetas(const std::set<fs::path>& carpetas) {
  for (const auto& c : carpetas)
    if (existe(c)) HK_PROBAR(sincronizar_carpeta(c));
  return exito();
}

// What an installation of an earlier version left under one mark: new files that were not
// moved to their targets, and old files under their second name (with their target).
struct Restos {
  std::vector<fs::path> nuevos;
  std::vector<std::pair<fs::path, fs::path>> viejos;
};

bool es_marca(std::string_view m) {
  if (m.size() != 12) return false;
  for (char c : m)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// ".NAME.nuevo-MARK" and ".NAME.viejo-MARK", MARK 12 lower-case hexadecimal digits.
void anotar_resto(const fs::path& ruta, std::map<std::string, Restos>& restos) {
  const std::string n = ruta.filename().string();
  constexpr size_t kCola = 7 + 12;  // ".nuevo-" and the mark
  // The shortest match has 2 + 19 = 21 characters, as in ".x.nuevo-0123456789ab". The target name
  // below then gets 21 - 1 - 19 = 1 character, "x"; a shorter name would leave it empty or run the
  // subtraction under zero.
  if (n.size() < 2 + kCola || n[0] != '.') return;
  const std::string_view tipo = std::string_view(n).substr(n.size() - kCola, 7);
  const std::string marca = n.substr(n.size() - 12);
  if (!es_marca(marca)) return;
  const fs::path destino = ruta.parent_path() / n.substr(1, n.size() - 1 - kCola);
  if (tipo == ".nuevo-")
    restos[marca].nuevos.push_back(ruta);
  else if (tipo == ".viejo-")
    restos[marca].viejos.emplace_back(ruta, destino);
}

void buscar_restos(const fs::path& carpeta, bool dentro, std::map<std::string, Restos>& restos) {
  std::error_code ec;
  auto mirar = [&](const fs::directory_entry& e) {
    std::error_code ec2;
    if (e.symlink_status(ec2).type() == fs::file_type::regular) anotar_resto(e.path(), restos);
  };
  if (dentro) {
    for (fs::recursive_directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) mirar(*it);
  } else {
    for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) mirar(*it);
  }
}

// Earlier versions wrote their files beside the targets of the install tree's own files: the
// program, its library folder, its desktop entry and its icons.
Resultado<void> barrer_restos(const fs::path& raiz, const AlCambiar& al_cambiar) {
  // Grouped by mark, because whether an installation was complete is decided from its own files
  // alone. The search ends before the first removal, so no folder changes while it is walked.
  std::map<std::string, Restos> restos;
  buscar_restos(raiz / "bin", false, restos);
  buscar_restos(raiz / "lib" / "halvenkit-data", true, restos);
  buscar_restos(raiz / "share" / "applications", false, restos);
  std::error_code ec;
  const fs::path iconos = raiz / "share" / "icons" / "hicolor";
  for (fs::directory_iterator it(iconos, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::error_code ec2;
    if (it->symlink_status(ec2).type() == fs::file_type::directory) buscar_restos(it->path() / "apps", false, restos);
  }
  std::set<fs::path> carpetas;
  for (const auto& [marca, r] : restos) {
    // New files still beside their targets: the installation did not replace them all, so the
    // old files go back. Otherwise every target was replaced and the old files are left over.
    const bool incompleta = !r.nuevos.empty();
    for (const auto& [viejo, destino] : r.viejos) {
      if (incompleta)
        HK_PROBAR(devolver(viejo, destino, al_cambiar));
      else
        HK_PROBAR(quitar(viejo, al_cambiar));
      carpetas.insert(viejo.parent_path());
    }
    // New files go only after the old ones are back. They are the sign that the installation was
    // incomplete: if they went first and the sweep were cut short, the next one would take the old
    // files for leftovers and delete them.
    for (const auto& nuevo : r.nuevos) {
      HK_PROBAR(quitar(nuevo, al_cambiar));
      carpetas.insert(nuevo.parent_path());
    }
  }
  return sincronizar_carpetas(carpetas);
}

}  // namespace

std::string texto_diario(const Diario& d) {
  std::string t(kCabecera);
  t += "\nestado ";
  t += nombre_estado(d.estado);
  t += '\n';
  for (const auto& c : d.carpetas) t += "carpeta " + escapar(c) + "\n";
  for (const auto& a : d.archivos)
    t += std::string("archivo ") + (a.habia ? "1 " : "0 ") + escapar(a.destino) + " " + escapar(a.nuevo) + " " +
         escapar(a.respaldo) + "\n";
  // The closing line shows that the text is whole; one cut at a line end would otherwise still
  // parse.
  t += "fin\n";
  return t;
}

std::optional<Diario> leer_texto_diario(std::string_view texto) {
  std::vector<std::string_view> lineas;
  size_t inicio = 0;
  while (inicio < texto.size()) {
    size_t fin = texto.find('\n', inicio);
    if (fin == std::string_view::npos) return std::nullopt;  // every line ends
    lineas.push_back(texto.substr(inicio, fin - inicio));
    inicio = fin + 1;
  }
  if (lineas.size() < 3 || lineas.front() != kCabecera || lineas.back() != "fin") return std::nullopt;
  Diario d;
  auto estado = palabras(lineas[1]);
  if (estado.size() != 2 || estado[0] != "estado") return std::nullopt;
  if (estado[1] == "preparando")
    d.estado = EstadoDiario::preparando;
  else if (estado[1] == "reemplazando")
    d.estado = EstadoDiario::reemplazando;
  else if (estado[1] == "confirmado")
    d.estado = EstadoDiario::confirmado;
  else
    return std::nullopt;
  // Covers the lines between the state and "fin", none when there are just three. One malformed
  // line refuses the whole journal.
  for (size_t i = 2; i + 1 < lineas.size(); ++i) {
    auto p = palabras(lineas[i]);
    if (p.size() == 2 && p[0] == "carpeta") {
      auto c = desescapar(p[1]);
      if (!c) return std::nullopt;
      d.carpetas.push_back(std::move(*c));
    } else if (p.size() == 5 && p[0] == "archivo" && (p[1] == "0" || p[1] == "1")) {
      auto destino = desescapar(p[2]), nuevo = desescapar(p[3]), respaldo = desescapar(p[4]);
      if (!destino || !nuevo || !respaldo) return std::nullopt;
      d.archivos.push_back({std::move(*destino), std::move(*nuevo), std::move(*respaldo), p[1] == "1"});
    } else {
      return std::nullopt;
    }
  }
  return d;
}

Resultado<void> escribir_diario(const fs::path& raiz, const Diario& d, const AlCambiar& al_cambiar) {
  const fs::path parte = raiz / kRutaDiarioParte, diario = raiz / kRutaDiario;
  auto fd = abrir_archivo(parte, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!fd) return fallo_ruta("write", parte, errno);
  avisar(al_cambiar);
  HK_PROBAR(escribir_todo(fd->get(), texto_diario(d)));
  // Synced before the rename, so a power cut leaves either the previous journal or this one
  // complete under the journal's name.
  HK_PROBAR(sincronizar(fd->get()));
  HK_PROBAR(fd->cerrar());
  HK_PROBAR(renombrar(parte, diario));
  avisar(al_cambiar);
  // A failure here comes after the rename, so the new journal may already stand; reemplazar reads
  // it back in that case.
  return sincronizar_carpeta(diario.parent_path());
}

Resultado<std::optional<CerrojoInstalacion>> CerrojoInstalacion::tomar(const fs::path& raiz) {
  const fs::path carpeta = (raiz / kRutaDiario).parent_path();
  // The lock sits on the folder itself, so there is no lock file to clean up. flock belongs to
  // this open descriptor: a second call conflicts even within one process, so code already holding
  // the lock must use recuperar_con_cerrojo.
  auto d = abrir_archivo(carpeta, O_RDONLY | O_DIRECTORY);
  if (!d) return fallo_ruta("read", carpeta, errno);
  while (::flock(d->get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::optional<CerrojoInstalacion>();
    return fallo_ruta("lock", carpeta, errno);
  }
  return std::optional<CerrojoInstalacion>(CerrojoInstalacion(std::move(*d)));
}

Resultado<void> aplicar_diario(const fs::path& raiz, const Diario& d, const AlCambiar& al_cambiar) {
  std::set<fs::path> carpetas;
  if (d.estado == EstadoDiario::confirmado) {
    for (const auto& a : d.archivos) {
      HK_PROBAR(quitar(raiz / a.respaldo, al_cambiar));
      HK_PROBAR(quitar(raiz / a.nuevo, al_cambiar));
      carpetas.insert((raiz / a.destino).parent_path());
    }
  } else {
    for (auto it = d.archivos.rbegin(); it != d.archivos.rend(); ++it) {
      const fs::path destino = raiz / it->destino, nuevo = raiz / it->nuevo, respaldo = raiz / it->respaldo;
      // The names on the disk tell how far each replacement got. With a second name present, the
      // old file can go back. Without it, a target that had an old file was not touched yet or is
      // already restored. For a target that had none, a new file still beside it means the rename
      // has not happened, so the target's name is left alone.
      if (existe(respaldo)) {
        HK_PROBAR(devolver(respaldo, destino, al_cambiar));
      } else if (!it->habia && d.estado == EstadoDiario::reemplazando && !existe(nuevo) && existe(destino)) {
        // A target that had no old file and already holds its new one.
        HK_PROBAR(quitar(destino, al_cambiar));
      }
      HK_PROBAR(quitar(nuevo, al_cambiar));
      carpetas.insert(destino.parent_path());
    }
    // Innermost folders first, the reverse of their creation, since rmdir takes only empty ones.
    for (auto it = d.carpetas.rbegin(); it != d.carpetas.rend(); ++it) {
      const fs::path c = raiz / *it;
      if (::rmdir(c.c_str()) == 0) {
        avisar(al_cambiar);
      } else if (errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
        return fallo_ruta("remove", c, errno);
      }
      // The folder that lost an entry is the one to sync. For "share" and "share/a", removing
      // "share/a" queues "share"; removing "share" then drops it and queues the root.
      carpetas.erase(c);
      carpetas.insert(c.parent_path());
    }
  }
  // The changes must be on the disk before the journal goes, or a power cut could lose them with
  // no record left to repeat them.
  HK_PROBAR(sincronizar_carpetas(carpetas));
  const fs::path diario = raiz / kRutaDiario;
  HK_PROBAR(quitar(diario, al_cambiar));
  return sincronizar_carpeta(diario.parent_path());
}

Resultado<std::optional<Diario>> leer_diario(const fs::path& raiz) {
  const fs::path diario = raiz / kRutaDiario;
  auto fd = abrir_archivo(diario, O_RDONLY);
  if (!fd) {
    if (errno == ENOENT) return std::optional<Diario>();
    return fallo_ruta("read", diario, errno);
  }
  std::string texto;
  char b[1 << 16];
  uint64_t pos = 0;
  while (true) {
    auto n = leer_en(fd->get(), pos, b, sizeof b);
    if (!n) return n.fallo();
    if (*n == 0) break;
    texto.append(b, *n);
    pos += *n;
  }
  auto d = leer_texto_diario(texto);
  // This failure type sets a damaged journal apart from a failed read. recuperar_con_cerrojo
  // removes the file only for the first; after a read error it stops and keeps the journal for
  // another try.
  if (!d) return fallo("The installation journal " + diario.string() + " is damaged.", TipoFallo::entrada);
  return std::optional<Diario>(std::move(*d));
}

Resultado<void> recuperar_con_cerrojo(const fs::path& raiz, const AlCambiar& al_cambiar) {
  HK_PROBAR(quitar(raiz / kRutaDiarioParte, al_cambiar));
  auto d = leer_diario(raiz);
  if (!d) {
    if (d.tipo() != TipoFallo::entrada) return d.fallo();
    HK_PROBAR(quitar(raiz / kRutaDiario, al_cambiar));
  } else if (*d) {
    HK_PROBAR(aplicar_diario(raiz, **d, al_cambiar));
  }
  return barrer_restos(raiz, al_cambiar);
}

Resultado<void> recuperar_instalacion(const fs::path& raiz, const AlCambiar& al_cambiar) {
  auto cerrojo = CerrojoInstalacion::tomar(raiz);
  if (!cerrojo) return cerrojo.fallo();
  if (!*cerrojo) return exito();  // another process is installing
  return recuperar_con_cerrojo(raiz, al_cambiar);
}

}  // namespace hk::actualizacion
