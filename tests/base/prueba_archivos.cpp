// The file layer: a replacement that fails at any step leaves the old file as it was and
// nothing beside it.
#include "base/archivos.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "apoyo_archivos.h"
#include "apoyo_corte.h"
#include "exportar/archivo_nuevo.h"

namespace hk {
namespace {

PasoArchivo paso_que_falla = PasoArchivo::abrir;
bool con_nombre = false;

// EIO at one step; with `con_nombre`, a file system that makes no file without a name.
int fallar_en_paso(PasoArchivo p) {
  if (con_nombre && p == PasoArchivo::sin_nombre) return EOPNOTSUPP;
  return p == paso_que_falla ? EIO : 0;
}

// Injects EIO into one step while it lives, on the road of a file without a name or of one
// with a random name.
struct FalloInyectado {
  FalloInyectado(PasoArchivo p, bool nombre) {
    paso_que_falla = p;
    con_nombre = nombre;
    inyectar_fallos_archivo(&fallar_en_paso);
  }
  ~FalloInyectado() { inyectar_fallos_archivo(nullptr); }
};

int solo_con_nombre(PasoArchivo p) { return p == PasoArchivo::sin_nombre ? EOPNOTSUPP : 0; }

std::vector<std::string> nombres(const std::filesystem::path& carpeta) {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(carpeta)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

struct CasoPaso {
  PasoArchivo paso;
  bool ya_reemplazado;   // the step comes after the rename: the new content is in place
  bool solo_sin_nombre;  // only the file without a name takes this step
};

const CasoPaso kPasos[] = {
    {PasoArchivo::abrir, false, false},       {PasoArchivo::escribir, false, false},
    {PasoArchivo::sincronizar, false, false}, {PasoArchivo::enlazar, false, true},
    {PasoArchivo::renombrar, false, false},   {PasoArchivo::sincronizar_carpeta, true, false},
};

TEST(ReemplazarArchivo, EscribeElContenidoNuevoConSusPermisos) {
  for (bool nombre : {false, true}) {
    prueba::CarpetaTemporal d;
    auto destino = d.escribir("p.json", "viejo");
    inyectar_fallos_archivo(nombre ? &solo_con_nombre : nullptr);
    auto r = reemplazar_archivo(destino, "nuevo", 0600);
    inyectar_fallos_archivo(nullptr);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(prueba::leer_todo(destino), "nuevo");
    EXPECT_EQ(std::filesystem::status(destino).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(nombres(d.ruta()), std::vector<std::string>{"p.json"});
  }
}

// The two writers that replace a file: the whole text at once, and the export's new file.
Resultado<void> reemplazar_todo(const std::string& destino) { return reemplazar_archivo(destino, "nuevo", 0600); }

Resultado<void> reemplazar_por_archivo_nuevo(const std::string& destino) {
  auto a = ArchivoNuevo::crear(destino);
  if (!a) return a.fallo();
  HK_PROBAR(a->escribir("nue"));
  HK_PROBAR(a->escribir("vo"));
  return a->confirmar();
}

TEST(ReemplazarArchivo, UnFalloEnCadaPasoDejaElArchivoViejoYNadaAlLado) {
  for (auto reemplazar : {&reemplazar_todo, &reemplazar_por_archivo_nuevo}) {
    for (bool nombre : {false, true}) {
      for (const auto& c : kPasos) {
        if (nombre && c.solo_sin_nombre) continue;
        for (bool existe : {true, false}) {
          prueba::CarpetaTemporal d;
          auto destino = d / "p.json";
          if (existe) d.escribir("p.json", "viejo");
          Resultado<void> r = exito();
          {
            FalloInyectado f(c.paso, nombre);
            r = reemplazar(destino);
          }
          SCOPED_TRACE(std::to_string(static_cast<int>(c.paso)) + (nombre ? " named" : " unnamed") +
                       (existe ? " over a file" : " new"));
          // A new target is linked in under its name at once: no rename to fail.
          if (!existe && !nombre && c.paso == PasoArchivo::renombrar) {
            EXPECT_TRUE(r.ok()) << r.error();
            continue;
          }
          ASSERT_FALSE(r.ok());
          EXPECT_NE(r.error().find("(os error 5)"), std::string::npos) << r.error();
          if (c.ya_reemplazado) {
            EXPECT_EQ(prueba::leer_todo(destino), "nuevo");
          } else if (existe) {
            EXPECT_EQ(prueba::leer_todo(destino), "viejo");
          }
          EXPECT_EQ(nombres(d.ruta()),
                    c.ya_reemplazado || existe ? std::vector<std::string>{"p.json"} : std::vector<std::string>{});
        }
      }
    }
  }
}

// A save never fails for the leftovers of another process's: names such as an earlier
// process of the same number would have left are no obstacle, and stay as they are.
TEST(ReemplazarArchivo, SobrasDeOtroProcesoNoEstorban) {
  for (bool nombre : {false, true}) {
    prueba::CarpetaTemporal d;
    auto destino = d.escribir("p.json", "viejo");
    std::vector<std::string> antes{"p.json"};
    for (int n = 0; n <= 64; ++n) {
      std::string sobra = ".halvenkit-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".part";
      d.escribir(sobra, "sobra");
      antes.push_back(sobra);
    }
    std::sort(antes.begin(), antes.end());
    inyectar_fallos_archivo(nombre ? &solo_con_nombre : nullptr);
    for (int vez = 0; vez < 8; ++vez) {
      auto r = vez % 2 ? reemplazar_todo(destino) : reemplazar_por_archivo_nuevo(destino);
      EXPECT_TRUE(r.ok()) << r.error();
    }
    inyectar_fallos_archivo(nullptr);
    EXPECT_EQ(prueba::leer_todo(destino), "nuevo");
    EXPECT_EQ(nombres(d.ruta()), antes);
  }
}

// A save killed at any step leaves the old file or the whole new one and nothing beside it,
// but for the one moment the system leaves open: a file without a name is linked in under a
// random name just before that name is renamed over an old file. With random names (where the
// file system makes no file without a name) the save cut short leaves its one file. Neither
// is an obstacle to the next save.
TEST(ReemplazarArchivo, CortadoEnCualquierPasoNoDejaNada) {
  const std::string viejo(20000, 'v'), nuevo(65536, 'n');
  auto escribir_nuevo = [&](const std::string& destino) -> bool {
    auto a = ArchivoNuevo::crear(destino);
    if (!a) return false;
    for (size_t i = 0; i < nuevo.size(); i += 4096)
      if (!a->escribir(std::string_view(nuevo).substr(i, 4096))) return false;
    return a->confirmar().ok();
  };
  auto preferencias = [&](const std::string& destino) { return reemplazar_archivo(destino, nuevo, 0600).ok(); };
  for (bool nombre : {false, true}) {
    for (const std::function<bool(const std::string&)>& guardar :
         {std::function(escribir_nuevo), std::function(preferencias)}) {
      prueba::CarpetaTemporal d;
      auto destino = d.escribir("datos.csv", viejo);
      auto trabajo = [&] { return guardar(destino); };
      InyectorFallos camino = nombre ? &solo_con_nombre : nullptr;
      auto entero = prueba::cortar_en_hijo(0, trabajo, {}, camino);
      ASSERT_TRUE(entero.bien);
      ASSERT_GT(entero.pasos.size(), 4u);
      for (size_t k = 1; k <= entero.pasos.size(); ++k) {
        d.escribir("datos.csv", viejo);
        auto c = prueba::cortar_en_hijo(static_cast<long>(k), trabajo, {}, camino);
        SCOPED_TRACE("step " + std::to_string(k) + (nombre ? " named" : " unnamed"));
        ASSERT_TRUE(c.cortado);
        auto hay = prueba::leer_todo(destino);
        EXPECT_TRUE(hay == viejo || hay == nuevo) << hay.size();
        auto n = nombres(d.ruta());
        const bool puede_quedar = nombre || entero.pasos[k - 1] == PasoArchivo::renombrar;
        EXPECT_EQ(n.size(), puede_quedar && n.size() == 2 ? 2u : 1u);
        for (const auto& x : n)
          if (x != "datos.csv") std::filesystem::remove(d.ruta() / x);
      }
    }
  }
}

TEST(Descriptor, CierraAlIrseYAlMoverse) {
  prueba::CarpetaTemporal d;
  auto ruta = d.escribir("a", "abc");
  int fd = -1;
  {
    auto a = abrir_archivo(ruta, O_RDONLY);
    ASSERT_TRUE(a.ok()) << a.error();
    fd = a->get();
    Descriptor b = std::move(*a);
    EXPECT_FALSE(*a);
    EXPECT_EQ(b.get(), fd);
    char c[8];
    auto n = leer_en(b.get(), 1, c, sizeof c);
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(std::string(c, *n), "bc");
  }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
}  // namespace hk
