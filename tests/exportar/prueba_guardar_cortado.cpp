// Exports that cannot finish: cut short at any moment, over a file of a folder that takes no
// new files. The user's old file is never lost on the way.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "apoyo_corte.h"
#include "apoyo_exportar.h"
#include "apoyo_limite.h"
#include "exportar/exportar.h"

namespace hk {
namespace {

using prueba::leer_todo;

// Table t1 of `filas` rows. The session is made before the children are forked and runs its
// queries on the calling thread alone, so a child starts no thread.
void llenar(Sesion& s, int filas) {
  prueba::abrir_tabla(
      s, "t1",
      "SELECT range::VARCHAR AS id, 'name number ' || range AS name FROM range(" + std::to_string(filas) + ")");
  prueba::ejecutar(s, "SET threads TO 1");
}

std::string exportar_en_hijo(const Sesion& s, const std::string& ruta) {
  auto r = exportar_origen(s, PeticionExport{ruta, std::nullopt, "t1"}, {});
  return r ? "ok" : r.error();
}

// The old content, or the new one whole: a workbook's dates may differ from one run to the
// next, so a workbook is whole when it has the size of the new one and ends with its zip
// directory's end record.
bool entero_o_viejo(const std::string& hay, const std::string& nuevo) {
  if (hay == "precious" || hay == nuevo) return true;
  return hay.size() == nuevo.size() && hay.size() > 22 && hay.compare(hay.size() - 22, 4, "PK\x05\x06") == 0;
}

// An export killed at any step leaves the old file or the whole new one, and nothing beside
// it but for the moment between a new file's link under a random name and its rename.
TEST(GuardarCortado, ExportarCortadoEnCualquierPaso) {
  std::random_device semilla;
  const auto s = semilla();
  std::mt19937_64 azar(s);
  SCOPED_TRACE("seed " + std::to_string(s));
  Sesion sesion = prueba::nueva_sesion();
  llenar(sesion, 6000);
  for (const char* nombre : {"old.csv", "old.xlsx"}) {
    prueba::CarpetaTemporal dir;
    const std::string destino = dir / nombre;
    auto trabajo = [&] { return exportar_en_hijo(sesion, destino) == "ok"; };
    auto entero = prueba::cortar_en_hijo(0, trabajo);
    ASSERT_TRUE(entero.bien) << nombre;
    const std::string nuevo = leer_todo(destino);
    ASSERT_GT(nuevo.size(), 20000u);
    for (long k : prueba::pasos_de_corte(static_cast<long>(entero.pasos.size()), 3, azar)) {
      SCOPED_TRACE(std::string(nombre) + " cut at step " + std::to_string(k));
      prueba::escribir_archivo(destino, "precious");
      auto c = prueba::cortar_en_hijo(k, trabajo);
      ASSERT_TRUE(c.cortado);
      EXPECT_TRUE(entero_o_viejo(leer_todo(destino), nuevo));
      auto n = dir.nombres();
      const bool puede_quedar = entero.pasos[static_cast<size_t>(k - 1)] == PasoArchivo::renombrar;
      EXPECT_EQ(n.size(), puede_quedar && n.size() == 2 ? 2u : 1u);
      for (const auto& x : n)
        if (x != nombre) std::filesystem::remove(dir.ruta() / x);
    }
  }
}

// A folder that takes no new files (root's, 0755) holding a file its user may write: the export
// is refused rather than written in place, where cutting it short would lose both contents.
// As root the child drops to nobody, since root may write anywhere.
TEST(GuardarCortado, CarpetaSinArchivosNuevosSeRechaza) {
  Sesion sesion = prueba::nueva_sesion();
  llenar(sesion, 100);
  prueba::CarpetaTemporal dir;
  std::filesystem::permissions(dir.ruta(), std::filesystem::perms(0755));
  const auto carpeta = dir.ruta() / "cerrada";
  std::filesystem::create_directory(carpeta);
  const bool raiz = ::geteuid() == 0;
  for (const char* nombre : {"datos.csv", "datos.xlsx"}) {
    const std::string destino = (carpeta / nombre).string();
    prueba::escribir_archivo(destino, "precious");
    ASSERT_EQ(::chmod(destino.c_str(), 0644), 0);
    if (raiz) {
      ASSERT_EQ(::chown(destino.c_str(), 65534, 65534), 0);
    }
  }
  ASSERT_EQ(::chmod(carpeta.c_str(), raiz ? 0755 : 0555), 0);
  for (const char* nombre : {"datos.csv", "datos.xlsx"}) {
    const std::string destino = (carpeta / nombre).string();
    auto t = prueba::en_hijo_con_limite(RLIM_INFINITY, [&]() -> std::string {
      if (raiz && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        return "could not drop privileges";
      // The drop is real: the folder refuses this user a new file.
      if (::access(carpeta.c_str(), W_OK) == 0 || ::access(destino.c_str(), W_OK) != 0) return "not the case";
      return exportar_en_hijo(sesion, destino);
    });
    EXPECT_EQ(t, "Can't save the file: the folder does not allow new files") << nombre;
    EXPECT_TRUE(leer_todo(destino) == "precious") << nombre;
  }
  std::vector<std::string> n;
  for (const auto& e : std::filesystem::directory_iterator(carpeta)) n.push_back(e.path().filename().string());
  std::sort(n.begin(), n.end());
  EXPECT_EQ(n, (std::vector<std::string>{"datos.csv", "datos.xlsx"}));
  std::filesystem::permissions(carpeta, std::filesystem::perms(0755));
}

}  // namespace
}  // namespace hk
