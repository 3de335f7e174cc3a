#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apoyo_exportar.h"
#include "exportar/exportar.h"

namespace hk {
namespace {

using prueba::abrir_tabla;

// An export target that holds no file (a pipe, a device, a link to one) is refused at once,
// with the same words for a workbook as for a CSV file: opening a pipe for writing would wait
// for a reader while the engine is held.
TEST(DestinoExport, SoloArchivosRegulares) {
  Sesion s = prueba::nueva_sesion();
  prueba::CarpetaTemporal dir;
  abrir_tabla(s, "t1", "SELECT 'a' AS x");
  ASSERT_EQ(::mkfifo((dir / "tubo.csv").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "tubo.xlsx").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", dir / "nulo.csv");
  std::filesystem::create_symlink("/dev/null", dir / "nulo.xlsx");
  struct Caso {
    std::string nombre, error;
  } casos[] = {
      {"tubo.csv", "Can't save the file: the target is not a regular file"},
      {"nulo.csv", "Can't save the file: the target is not a regular file"},
      {"tubo.xlsx", "Can't save the file: the target is not a regular file"},
      {"nulo.xlsx", "Can't save the file: the target is not a regular file"},
  };
  for (const auto& c : casos) {
    auto r = exportar_origen(s, PeticionExport{dir / c.nombre, std::nullopt, "t1"}, {});
    ASSERT_FALSE(r.ok()) << c.nombre;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "tubo.csv"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "tubo.xlsx"));
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"nulo.csv", "nulo.xlsx", "tubo.csv", "tubo.xlsx"}));
  // A link to a regular file is still followed.
  prueba::escribir_archivo(dir / "real.csv", "old\n");
  std::filesystem::create_symlink(dir / "real.csv", dir / "enlace.csv");
  EXPECT_TRUE(exportar_origen(s, PeticionExport{dir / "enlace.csv", std::nullopt, "t1"}, {}).ok());
}

}  // namespace
}  // namespace hk
