// An installation cut short at any moment: a child process installs a package into a tree laid
// out like an installed one and ends itself with SIGKILL after the k-th change on the disk (and,
// in a second test, at random moments), then the start-up hook runs (itself cut short too);
// the tree must be exactly the old one or exactly the new one, with nothing left over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "actualizacion/diario_instalacion.h"
#include "actualizacion/paquete.h"
#include "apoyo_arbol.h"
#include "apoyo_archivos.h"

namespace hk::actualizacion {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::leer_todo;

using prueba::escribir;
using prueba::foto;

// A scratch folder in /dev/shm when there is one: the installation syncs every file and folder
// it writes, which costs nothing there (a process that is killed loses nothing either way).
class CarpetaEnMemoria {
 public:
  CarpetaEnMemoria() {
    static int n = 0;
    std::error_code ec;
    fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                        : fs::temp_directory_path();
    ruta_ = base / ("hk-prueba-instalar-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
    fs::remove_all(ruta_, ec);
    fs::create_directories(ruta_);
  }
  ~CarpetaEnMemoria() {
    std::error_code ec;
    fs::remove_all(ruta_, ec);
  }
  CarpetaEnMemoria(const CarpetaEnMemoria&) = delete;
  CarpetaEnMemoria& operator=(const CarpetaEnMemoria&) = delete;
  const fs::path& ruta() const { return ruta_; }

 private:
  fs::path ruta_;
};

// The old tree, a package of the new one (new content for every file, new files in new
// folders, files of the tree the package doesn't hold), and the new tree as an installation
// that ran to its end makes it.
class Escenario {
 public:
  explicit Escenario(int archivos) {
    escribir(original_ / "bin/halvenkit", "program 0.3.10", true);
    escribir(original_ / "lib/halvenkit-data/libduckdb.so", "library 1.4.4");
    escribir(original_ / "share/applications/halvenkit-data.desktop", "[Desktop Entry]");
    escribir(original_ / "lib/halvenkit-data/solo-vieja.txt", "stays");
    for (int i = 0; i < archivos; ++i)
      escribir(original_ / ("lib/halvenkit-data/datos/" + std::to_string(i) + ".txt"), "old " + std::to_string(i));
    const fs::path etapa = dir_.ruta() / "etapa";
    escribir(etapa / "bin/halvenkit", "program 0.3.11", true);
    escribir(etapa / "lib/halvenkit-data/libduckdb.so", "library 1.4.5");
    escribir(etapa / "lib/halvenkit-data/nueva/dentro/a.txt", "new a");
    escribir(etapa / "lib/halvenkit-data/nueva/b.txt", "new b");
    escribir(etapa / "share/icons/hicolor/16x16/apps/halvenkit-data.png", "icon");
    for (int i = 0; i < archivos; ++i)
      escribir(etapa / ("lib/halvenkit-data/datos/" + std::to_string(i) + ".txt"), "new " + std::to_string(i));
    const fs::path zip = dir_.ruta() / "paquete.zip";
    auto r = empaquetar(etapa, zip);
    EXPECT_TRUE(r) << r.error();
    paquete_ = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(paquete_, 0);
    vieja_ = foto(original_);
    reiniciar();
    r = instalar();
    EXPECT_TRUE(r) << r.error();
    nueva_ = foto(raiz_);
    EXPECT_NE(vieja_, nueva_);
  }
  ~Escenario() { ::close(paquete_); }

  const fs::path& raiz() const { return raiz_; }
  // The tree as it was before any installation.
  void reiniciar() {
    fs::remove_all(raiz_);
    fs::copy(original_, raiz_, fs::copy_options::recursive);
  }
  Resultado<void> instalar(const AlCambiar& al_cambiar = {}) {
    return instalar_paquete(paquete_, raiz_, "bin/halvenkit", al_cambiar);
  }
  // "old", "new", or what is wrong with the tree.
  std::string estado() const {
    const std::map<std::string, std::string> f = foto(raiz_);
    if (f == vieja_) return "old";
    if (f == nueva_) return "new";
    // Neither: the paths that match neither tree.
    std::set<std::string> rutas;
    for (const std::map<std::string, std::string>* m : {&f, &vieja_, &nueva_})
      for (const auto& [ruta, v] : *m) rutas.insert(ruta);
    auto valor = [](const std::map<std::string, std::string>& m, const std::string& ruta) {
      auto it = m.find(ruta);
      return it == m.end() ? std::string("(none)") : it->second;
    };
    std::string r = "mixed:";
    for (const auto& ruta : rutas)
      if (valor(f, ruta) != valor(vieja_, ruta) && valor(f, ruta) != valor(nueva_, ruta)) r += " " + ruta;
    return r;
  }

 private:
  CarpetaEnMemoria dir_;
  fs::path original_ = dir_.ruta() / "original", raiz_ = dir_.ruta() / "instalado";
  int paquete_ = -1;
  std::map<std::string, std::string> vieja_, nueva_;
};

// Runs `hacer` in a child process that ends itself with SIGKILL right after the `k`-th change
// on the disk; answers whether it was ended so (false: it finished first, exit status 0).
bool cortar_tras(size_t k, const std::function<Resultado<void>(const AlCambiar&)>& hacer) {
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    size_t n = 0;
    auto r = hacer([&] {
      if (++n == k) ::raise(SIGKILL);
    });
    ::_exit(r ? 0 : 1);
  }
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  if (WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "the child failed at change " << k;
  return false;
}

// The start-up hook, cut short after its 1st change, then (from where that left the tree)
// after its 2nd, its 3rd ... until one run ends by itself.
void recuperar_a_cortes(const fs::path& raiz) {
  for (size_t j = 1; cortar_tras(j, [&](const AlCambiar& c) { return recuperar_instalacion(raiz, c); }); ++j) {
  }
}

TEST(InstalacionCortada, CortadaTrasCadaCambioQuedaViejaONuevaYSinRestos) {
  Escenario e(6);
  bool vista_vieja = false, vista_nueva = false;
  size_t k = 1;
  for (;; ++k) {
    e.reiniciar();
    const bool cortada = cortar_tras(k, [&](const AlCambiar& c) { return e.instalar(c); });
    if (k % 4 == 0)
      recuperar_a_cortes(e.raiz());
    else
      ASSERT_TRUE(recuperar_instalacion(e.raiz()));
    const std::string estado = e.estado();
    ASSERT_TRUE(estado == "old" || estado == "new") << "cut after change " << k << ": " << estado;
    // Before the commit point the old tree comes back, after it the new one stays.
    if (estado == "old") {
      EXPECT_FALSE(vista_nueva) << "cut after change " << k;
    }
    vista_vieja = vista_vieja || estado == "old";
    vista_nueva = vista_nueva || estado == "new";
    if (!cortada) break;
  }
  EXPECT_TRUE(vista_vieja);
  EXPECT_TRUE(vista_nueva);
  EXPECT_GT(k, 40u) << "every step of every file was cut";
  // A later installation over a recovered tree works as usual.
  e.reiniciar();
  ASSERT_TRUE(cortar_tras(k / 2, [&](const AlCambiar& c) { return e.instalar(c); }));
  ASSERT_TRUE(e.instalar());
  EXPECT_EQ(e.estado(), "new");
}

TEST(InstalacionCortada, CortadaEnMomentosAlAzarQuedaViejaONuevaYSinRestos) {
  Escenario e(120);
  std::mt19937 azar(std::random_device{}());
  // How long an installation takes here, to spread the cuts over it.
  e.reiniciar();
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(e.instalar());
  const auto duracion = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
  std::map<std::string, int> vistos;
  for (int vuelta = 0; vuelta < 16; ++vuelta) {
    e.reiniciar();
    int tubo[2];
    ASSERT_EQ(::pipe(tubo), 0);
    const pid_t hijo = ::fork();
    if (hijo == 0) {
      ::close(tubo[0]);
      bool avisado = false;
      auto r = e.instalar([&] {
        // The first change tells the parent the installation has begun.
        if (!avisado && ::write(tubo[1], "x", 1) == 1) avisado = true;
      });
      ::_exit(r ? 0 : 1);
    }
    ::close(tubo[1]);
    char c;
    const bool empezada = ::read(tubo[0], &c, 1) == 1;
    ::close(tubo[0]);
    std::uniform_int_distribution<long> momento(0, duracion.count());
    if (empezada) std::this_thread::sleep_for(std::chrono::microseconds(momento(azar)));
    ::kill(hijo, SIGKILL);
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    // Every other time the recovery too is cut short, after a random number of its changes.
    if (vuelta % 2) {
      std::uniform_int_distribution<size_t> cambio(1, 400);
      cortar_tras(cambio(azar), [&](const AlCambiar& al) { return recuperar_instalacion(e.raiz(), al); });
    }
    ASSERT_TRUE(recuperar_instalacion(e.raiz()));
    const std::string r = e.estado();
    ASSERT_TRUE(r == "old" || r == "new") << "round " << vuelta << ": " << r;
    ++vistos[r];
  }
  EXPECT_EQ(vistos["old"] + vistos["new"], 16);
}

TEST(InstalacionCortada, LoQueDejaronVersionesSinDiarioSeRecoge) {
  CarpetaTemporal d;
  const fs::path raiz = d.ruta();
  // Mark a: cut short while replacing (one new file still beside its target): the old files
  // come back. Mark b: every target replaced, old files left: they go. Other names stay.
  escribir(raiz / "bin/halvenkit", "program 0.3.11", true);
  escribir(raiz / "bin/.halvenkit.viejo-00000000000a", "program 0.3.10", true);
  escribir(raiz / "lib/halvenkit-data/libduckdb.so", "library 1.4.4");
  escribir(raiz / "lib/halvenkit-data/.libduckdb.so.nuevo-00000000000a", "library 1.4.5");
  escribir(raiz / "lib/halvenkit-data/x/.y.txt.viejo-00000000000b", "old y");
  escribir(raiz / "lib/halvenkit-data/x/y.txt", "new y");
  escribir(raiz / "share/icons/hicolor/16x16/apps/.i.png.nuevo-00000000000c", "half");
  escribir(raiz / "share/applications/.notas.nuevo-0000000000zz", "mine");
  escribir(raiz / "lib/halvenkit-data/.instalacion.parte", "half a journal");
  ASSERT_TRUE(recuperar_instalacion(raiz));
  std::map<std::string, std::string> esperado = {
      {"bin/halvenkit", "100755:program 0.3.10"},
      {"lib/halvenkit-data/libduckdb.so", "100644:library 1.4.4"},
      {"lib/halvenkit-data/x/y.txt", "100644:new y"},
      {"share/applications/.notas.nuevo-0000000000zz", "100644:mine"},
  };
  std::map<std::string, std::string> archivos;
  for (const auto& [ruta, v] : foto(raiz))
    if (v.rfind("100", 0) == 0) archivos[ruta] = v;
  EXPECT_EQ(archivos, esperado);
}

TEST(InstalacionCortada, ElDiarioSeLeeDeVueltaYUnoDanadoNoSeAplica) {
  Diario d;
  d.estado = EstadoDiario::reemplazando;
  d.carpetas = {"lib/halvenkit-data/con espacio", "lib/halvenkit-data/con espacio/100%"};
  d.archivos = {{"bin/halvenkit", "bin/.halvenkit.nuevo-0123456789ab", "bin/.halvenkit.viejo-0123456789ab", true},
                {"lib/halvenkit-data/con espacio/100%/l\xC3\xADnea\n", "a/.n", "a/.v", false}};
  const std::string t = texto_diario(d);
  auto leido = leer_texto_diario(t);
  ASSERT_TRUE(leido);
  EXPECT_EQ(leido->estado, d.estado);
  EXPECT_EQ(leido->carpetas, d.carpetas);
  ASSERT_EQ(leido->archivos.size(), 2u);
  EXPECT_EQ(leido->archivos[1].destino, d.archivos[1].destino);
  EXPECT_FALSE(leido->archivos[1].habia);
  // Cut anywhere, or leading out of the tree, it is no journal.
  for (size_t n = 0; n < t.size(); ++n) EXPECT_FALSE(leer_texto_diario(t.substr(0, n))) << n;
  std::string fuera = t;
  fuera.replace(fuera.find("bin/halvenkit "), 13, "../halvenkit");
  EXPECT_FALSE(leer_texto_diario(fuera));
  std::string otro_estado = t;
  otro_estado.replace(otro_estado.find("reemplazando"), 12, "terminado");
  EXPECT_FALSE(leer_texto_diario(otro_estado));
}

}  // namespace
}  // namespace hk::actualizacion
