// The committed fixtures are what scripts/fixtures.sh makes: byte for byte, except the times
// the libraries stamp (a dBASE table's date of last update, the times of a zip entry's header
// and of a workbook's document properties), which are compared as unpacked content.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "base/guardas.h"

namespace hk {
namespace {

namespace fs = std::filesystem;

std::string sin_horas(std::string xml) {
  static const std::regex hora(R"((<dcterms:(created|modified)[^>]*>)[^<]*(</dcterms:))");
  return std::regex_replace(xml, hora, "$1$3");
}

// Each entry of a zip package by name: its raw (compressed) bytes, or for the document
// properties its inflated text without the times.
std::vector<std::pair<std::string, std::string>> entradas(const std::string& ruta, std::string& error) {
  std::vector<std::pair<std::string, std::string>> r;
  int err = 0;
  Zip z(zip_open(ruta.c_str(), ZIP_RDONLY, &err));
  if (!z) {
    error = "not a zip package";
    return r;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(z.get(), 0); ++i) {
    const std::string nombre = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
    const bool propiedades = nombre == "docProps/core.xml";
    EntradaZip f(zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), propiedades ? 0 : ZIP_FL_COMPRESSED));
    if (!f) {
      error = "cannot read " + nombre;
      return r;
    }
    std::string bytes;
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_fread(f.get(), buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
    r.emplace_back(nombre, propiedades ? sin_horas(bytes) : bytes);
  }
  return r;
}

bool es_paquete(const fs::path& p) {
  const auto e = p.extension();
  return e == ".xlsx" || e == ".xlsm" || e == ".xlsb" || e == ".ods";
}

TEST(Fixtures, SonLoQueHacenLosGuiones) {
  prueba::CarpetaTemporal hechos;
  const std::string orden =
      std::string("bash '") + HK_DIR_PRUEBAS + "/../scripts/fixtures.sh' '" + hechos.ruta().string() + "' >/dev/null";
  ASSERT_EQ(std::system(orden.c_str()), 0) << orden;
  const fs::path comprometidos = fs::path(HK_DIR_PRUEBAS) / "leer" / "fixtures";
  size_t vistos = 0;
  for (const auto& e : fs::recursive_directory_iterator(comprometidos)) {
    if (!e.is_regular_file() || e.path().extension() == ".py") continue;
    const auto relativa = fs::relative(e.path(), comprometidos);
    SCOPED_TRACE(relativa.string());
    const fs::path hecho = hechos.ruta() / relativa;
    ASSERT_TRUE(fs::exists(hecho)) << "no script makes it";
    ++vistos;
    std::string a = prueba::leer_todo(e.path()), b = prueba::leer_todo(hecho);
    std::string ea, eb;
    if (es_paquete(e.path()) && (entradas(e.path().string(), ea), ea.empty())) {
      auto pa = entradas(e.path().string(), ea), pb = entradas(hecho.string(), eb);
      ASSERT_EQ(eb, "");
      EXPECT_TRUE(pa == pb) << "the packages differ";
      continue;
    }
    if (e.path().extension() == ".dbf" && a.size() > 4 && b.size() > 4) {
      // Bytes 1 to 3: the date of the last update.
      a.replace(1, 3, "...");
      b.replace(1, 3, "...");
    }
    EXPECT_TRUE(a == b) << "the bytes differ";
  }
  EXPECT_GT(vistos, 50u);
}

}  // namespace
}  // namespace hk
