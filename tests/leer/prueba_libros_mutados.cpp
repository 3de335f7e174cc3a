// Workbooks with bytes changed at random (a fixed seed) must give a value or a failure text,
// never a crash; the sanitizer build checks that no read goes astray.
#include <unistd.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <random>

#include "apoyo_archivos.h"
#include "apoyo_libro.h"
#include "leer/libro.h"

namespace hk {
namespace {

using namespace prueba;

void recorrer_todo(const std::string& ruta, FormatoLibro formato) {
  auto l = abrir_libro(ruta, formato);
  if (!l.ok()) {
    EXPECT_FALSE(l.error().empty());
    return;
  }
  for (size_t i = 0; i < (*l)->hojas().size(); ++i) {
    auto r = (*l)->rango(i);
    if (!r.ok()) continue;
    uint64_t filas = 0;
    auto rr = (*l)->recorrer(i, [&](const FilaCeldas& f) -> Resultado<bool> {
      EXPECT_EQ(f.size(), r->columnas);
      return ++filas < 100000;
    });
    if (rr.ok() && r->filas < 100000) {
      EXPECT_EQ(filas, r->filas);
    }
  }
}

void mutar(std::string& b, std::mt19937& azar, size_t desde) {
  if (b.size() <= desde) return;
  std::uniform_int_distribution<size_t> pos(desde, b.size() - 1);
  std::uniform_int_distribution<int> valor(0, 255);
  int n = 1 + static_cast<int>(azar() % 4);
  for (int k = 0; k < n; ++k) b[pos(azar)] = static_cast<char>(valor(azar));
}

TEST(LibrosMutados, XlsNuncaRompe) {
  prueba::CarpetaTemporal carpeta;
  const auto& dir = carpeta.ruta();
  std::mt19937 azar(12345);
  for (const char* nombre : {"libro.xls", "formulas.xls", "mini.xls"}) {
    const std::string original = leer_archivo(fixture(nombre));
    for (int i = 0; i < 300; ++i) {
      std::string b = original;
      mutar(b, azar, 0);
      std::string ruta = (dir / "m.xls").string();
      escribir_archivo(ruta, b);
      recorrer_todo(ruta, FormatoLibro::xls);
    }
  }
}

// The parts of a package by name, and a package written back from them (stored, not deflated).
std::vector<std::pair<std::string, std::string>> partes_de(const std::string& ruta) {
  std::vector<std::pair<std::string, std::string>> r;
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &err);
  if (!z) return r;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string datos(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, datos.data(), datos.size());
    zip_fclose(f);
    r.emplace_back(st.name, std::move(datos));
  }
  zip_discard(z);
  return r;
}

void escribir_paquete(const std::string& ruta,
                      const std::vector<std::pair<std::string, std::string>>& partes) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_TRUE(z);
  for (const auto& [nombre, datos] : partes) {
    zip_source_t* s = zip_source_buffer(z, datos.data(), datos.size(), 0);
    zip_int64_t i = zip_file_add(z, nombre.c_str(), s, ZIP_FL_OVERWRITE);
    ASSERT_GE(i, 0);
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  ASSERT_EQ(zip_close(z), 0);
}

TEST(LibrosMutados, XlsbNuncaRompe) {
  prueba::CarpetaTemporal carpeta;
  const auto& dir = carpeta.ruta();
  std::mt19937 azar(6789);
  const auto originales = partes_de(fixture("libro.xlsb"));
  ASSERT_FALSE(originales.empty());
  std::string ruta = (dir / "m.xlsb").string();
  for (size_t p = 0; p < originales.size(); ++p) {
    for (int i = 0; i < 60; ++i) {
      auto partes = originales;
      mutar(partes[p].second, azar, 0);
      escribir_paquete(ruta, partes);
      recorrer_todo(ruta, FormatoLibro::xlsb);
    }
  }
}

TEST(LibrosMutados, XlsxNuncaRompe) {
  prueba::CarpetaTemporal carpeta;
  const auto& dir = carpeta.ruta();
  std::mt19937 azar(4242);
  std::string ruta = (dir / "m.xlsx").string();
  for (const char* nombre : {"tipos.xlsx", "varias.xlsx"}) {
    const auto originales = partes_de(fixture(nombre));
    ASSERT_FALSE(originales.empty());
    for (size_t p = 0; p < originales.size(); ++p) {
      const int veces = originales[p].first.find("worksheets/") != std::string::npos ? 150 : 20;
      for (int i = 0; i < veces; ++i) {
        auto partes = originales;
        mutar(partes[p].second, azar, 0);
        escribir_paquete(ruta, partes);
        recorrer_todo(ruta, FormatoLibro::xlsx);
      }
    }
  }
}

TEST(LibrosMutados, OdsNuncaRompe) {
  prueba::CarpetaTemporal carpeta;
  const auto& dir = carpeta.ruta();
  std::mt19937 azar(9191);
  std::string ruta = (dir / "m.ods").string();
  const auto originales = partes_de(fixture("tipos.ods"));
  ASSERT_FALSE(originales.empty());
  for (size_t p = 0; p < originales.size(); ++p) {
    const int veces = originales[p].first == "content.xml" ? 300 : 20;
    for (int i = 0; i < veces; ++i) {
      auto partes = originales;
      mutar(partes[p].second, azar, 0);
      escribir_paquete(ruta, partes);
      recorrer_todo(ruta, FormatoLibro::ods);
    }
  }
}

}  // namespace
}  // namespace hk
