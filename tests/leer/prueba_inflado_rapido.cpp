// Zip entries inflated by ISA-L give exactly what libzip gives: the same bytes, and at any fault
// (damaged data, a wrong CRC-32 or size, a cap passed) the same failure text from the same byte,
// libzip going on where the fast inflater stopped.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "apoyo_libro.h"
#include "leer/libro/inflar_rapido.h"
#include "leer/libro/zip_xml.h"

namespace hk {
namespace {

using namespace prueba;

// Everything read from one entry: its bytes, then the failure that stopped it (if any).
struct Lectura {
  std::string bytes;
  std::string fallo;
  bool operator==(const Lectura&) const = default;
};

// Every entry of the package, read in pieces of `trozo` bytes under the cap `limite`.
std::vector<Lectura> leer_entradas(const std::string& ruta, size_t trozo, uint64_t limite) {
  std::vector<Lectura> todas;
  auto zip = ArchivoZip::abrir(ruta, "xlsx workbook");
  if (!zip) {
    todas.push_back({"", zip.error()});
    return todas;
  }
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &err);
  if (!z) return todas;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  zip_discard(z);
  std::vector<char> buf(trozo);
  for (zip_int64_t i = 0; i < n; ++i) {
    Lectura l;
    auto flujo = zip->abrir_entrada(static_cast<uint64_t>(i), limite);
    if (!flujo) {
      l.fallo = flujo.error();
    } else {
      for (;;) {
        auto r = flujo->leer(buf.data(), buf.size());
        if (!r) {
          l.fallo = r.error() + " kind " + std::to_string(static_cast<int>(r.fallo().tipo));
          break;
        }
        if (*r == 0) break;
        l.bytes.append(buf.data(), *r);
      }
    }
    todas.push_back(std::move(l));
  }
  return todas;
}

// Both roads on one package, for a few piece sizes and caps.
void comparar(const std::string& ruta) {
  for (size_t trozo : {size_t{1}, size_t{777}, size_t{1} << 20}) {
    for (uint64_t limite : {uint64_t{1} << 40, uint64_t{5000}}) {
      SCOPED_TRACE("piece " + std::to_string(trozo) + " cap " + std::to_string(limite));
      if (trozo == 1 && std::filesystem::file_size(ruta) > (64u << 10)) continue;
      fijar_inflado_rapido(false);
      auto lento = leer_entradas(ruta, trozo, limite);
      fijar_inflado_rapido(true);
      auto rapido = leer_entradas(ruta, trozo, limite);
      ASSERT_EQ(rapido.size(), lento.size());
      for (size_t i = 0; i < rapido.size(); ++i) {
        EXPECT_EQ(rapido[i].fallo, lento[i].fallo) << "entry " << i;
        EXPECT_TRUE(rapido[i].bytes == lento[i].bytes) << "entry " << i;
      }
    }
  }
}

// A package of entries of every kind: deflated at several levels, stored, empty, large.
std::string paquete_variado(const CarpetaTemporal& dir, uint32_t semilla) {
  std::mt19937 g(semilla);
  std::vector<std::pair<std::string, std::string>> partes;
  std::string texto;
  for (int i = 0; i < 60000; ++i)
    texto += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(g()) + "</v></c></row>";
  std::string azar(300000, '\0');
  for (char& c : azar) c = static_cast<char>(g());
  partes.push_back({"xl/worksheets/sheet1.xml", texto});
  partes.push_back({"azar.bin", azar});
  partes.push_back({"vacia.xml", ""});
  partes.push_back({"corta.xml", "<a/>"});
  partes.push_back({"guardada.xml", texto.substr(0, 100000)});
  const std::string ruta = (dir.ruta() / ("variado" + std::to_string(semilla) + ".xlsx")).string();
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(z, nullptr);
  for (size_t k = 0; k < partes.size(); ++k) {
    const auto& [nombre, datos] = partes[k];
    zip_source_t* src = zip_source_buffer(z, datos.data(), datos.size(), 0);
    zip_int64_t i = zip_file_add(z, nombre.c_str(), src, ZIP_FL_OVERWRITE);
    EXPECT_GE(i, 0);
    const bool guardada = nombre == "guardada.xml";
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), guardada ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                             static_cast<zip_uint32_t>(1 + k * 2));
  }
  EXPECT_EQ(zip_close(z), 0);
  return ruta;
}

TEST(InfladoRapido, DaLosMismosBytesQueLibzip) {
  CarpetaTemporal dir;
  const size_t antes = entradas_infladas_rapido();
  for (const char* nombre : {"tipos.xlsx", "encabezados.xlsx", "lejana.xlsx", "libro.xlsb", "tipos.ods", "repetida.ods",
                             "bomba.xlsx", "cifrado.xlsx", "etiqueta_enorme.xlsx"}) {
    SCOPED_TRACE(nombre);
    comparar(fixture(nombre));
  }
  for (uint32_t semilla : {1u, 2u}) comparar(paquete_variado(dir, semilla));
  // The fast road was taken, not libzip's twice.
  EXPECT_GT(entradas_infladas_rapido(), antes);
}

// The offset of the first occurrence of a 4-byte signature at or after `desde`.
size_t buscar_firma(const std::string& b, uint32_t firma, size_t desde = 0) {
  for (size_t i = desde; i + 4 <= b.size(); ++i) {
    uint32_t v;
    std::memcpy(&v, b.data() + i, 4);
    if (v == firma) return i;
  }
  return std::string::npos;
}

TEST(InfladoRapido, UnCrcOTamanoFalsoFallaComoEnLibzip) {
  // The entry inflates cleanly, but to other bytes than its directory states: the fast road
  // hands nothing on it cannot vouch for, and libzip's own failure is what comes back.
  CarpetaTemporal dir;
  const std::string original = leer_archivo(paquete_variado(dir, 3));
  const size_t antes = entradas_seguidas_por_libzip();
  for (int campo : {16, 24}) {  // in the central directory: the CRC-32, the inflated size
    SCOPED_TRACE("field " + std::to_string(campo));
    std::string b = original;
    const size_t central = buscar_firma(b, 0x02014b50);
    ASSERT_NE(central, std::string::npos);
    b[central + campo] = static_cast<char>(b[central + campo] ^ 0x5A);
    // The local header carries the same fields (14 and 22 bytes in).
    const size_t local = buscar_firma(b, 0x04034b50);
    ASSERT_NE(local, std::string::npos);
    b[local + campo - 2] = static_cast<char>(b[local + campo - 2] ^ 0x5A);
    const std::string ruta = (dir.ruta() / ("campo" + std::to_string(campo) + ".xlsx")).string();
    escribir_archivo(ruta, b);
    comparar(ruta);
  }
  EXPECT_GT(entradas_seguidas_por_libzip(), antes);
}

TEST(InfladoRapido, CopiasDanadasDanLoMismo) {
  // Bytes of the compressed data changed at random: libzip goes on from where the fast
  // inflater stopped, and both roads give the same bytes and the same failure.
  CarpetaTemporal dir;
  const std::string original = leer_archivo(paquete_variado(dir, 4));
  const size_t datos = buscar_firma(original, 0x04034b50) + 30 + std::strlen("xl/worksheets/sheet1.xml");
  const size_t fin = buscar_firma(original, 0x04034b50, datos);
  ASSERT_LT(datos, fin);
  const size_t antes = entradas_seguidas_por_libzip();
  for (uint32_t semilla = 1; semilla <= 24; ++semilla) {
    SCOPED_TRACE("seed " + std::to_string(semilla));
    std::mt19937 g(semilla);
    std::string b = original;
    const int cambios = 1 + static_cast<int>(g() % 3);
    for (int c = 0; c < cambios; ++c) b[datos + g() % (fin - datos)] = static_cast<char>(g() % 256);
    const std::string ruta = (dir.ruta() / ("danado" + std::to_string(semilla) + ".xlsx")).string();
    escribir_archivo(ruta, b);
    comparar(ruta);
  }
  EXPECT_GT(entradas_seguidas_por_libzip(), antes);
}

}  // namespace
}  // namespace hk
