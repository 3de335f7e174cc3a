// The file layer: a replacement that fails at any step leaves the old file as it was and
// nothing beside it.
#include "base/archivos.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "apoyo_archivos.h"
#include "exportar/archivo_nuevo.h"

namespace hk {
namespace {

PasoArchivo paso_que_falla = PasoArchivo::abrir;

int fallar_en_paso(PasoArchivo p) { return p == paso_que_falla ? EIO : 0; }

// Injects EIO into one step while it lives.
struct FalloInyectado {
  explicit FalloInyectado(PasoArchivo p) {
    paso_que_falla = p;
    inyectar_fallos_archivo(&fallar_en_paso);
  }
  ~FalloInyectado() { inyectar_fallos_archivo(nullptr); }
};

std::vector<std::string> nombres(const std::filesystem::path& carpeta) {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(carpeta)) r.push_back(e.path().filename().string());
  std::sort(r.begin(), r.end());
  return r;
}

struct CasoPaso {
  PasoArchivo paso;
  bool ya_reemplazado;  // the step comes after the rename: the new content is in place
};

const CasoPaso kPasos[] = {
    {PasoArchivo::abrir, false},     {PasoArchivo::escribir, false},           {PasoArchivo::sincronizar, false},
    {PasoArchivo::renombrar, false}, {PasoArchivo::sincronizar_carpeta, true},
};

TEST(ReemplazarArchivo, EscribeElContenidoNuevoConSusPermisos) {
  prueba::CarpetaTemporal d;
  auto destino = d.escribir("p.json", "viejo");
  ASSERT_TRUE(reemplazar_archivo(destino, "nuevo", 0600).ok());
  EXPECT_EQ(prueba::leer_todo(destino), "nuevo");
  EXPECT_EQ(std::filesystem::status(destino).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(nombres(d.ruta()), std::vector<std::string>{"p.json"});
}

// The two writers that replace a file: the whole text at once, and the export's new file.
Resultado<void> reemplazar_todo(const std::string& destino) { return reemplazar_archivo(destino, "nuevo", 0600); }

Resultado<void> reemplazar_por_archivo_nuevo(const std::string& destino) {
  auto a = ArchivoNuevo::crear(destino);
  if (!a) return a.fallo();
  HK_PROBAR(a->escribir("nuevo"));
  return a->confirmar();
}

TEST(ReemplazarArchivo, UnFalloEnCadaPasoDejaElArchivoViejoYNadaAlLado) {
  for (auto reemplazar : {&reemplazar_todo, &reemplazar_por_archivo_nuevo}) {
    for (const auto& c : kPasos) {
      prueba::CarpetaTemporal d;
      auto destino = d.escribir("p.json", "viejo");
      Resultado<void> r = exito();
      {
        FalloInyectado f(c.paso);
        r = reemplazar(destino);
      }
      SCOPED_TRACE(static_cast<int>(c.paso));
      ASSERT_FALSE(r.ok());
      EXPECT_NE(r.error().find("(os error 5)"), std::string::npos) << r.error();
      EXPECT_EQ(prueba::leer_todo(destino), c.ya_reemplazado ? "nuevo" : "viejo");
      EXPECT_EQ(nombres(d.ruta()), std::vector<std::string>{"p.json"});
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
