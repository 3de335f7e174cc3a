// Where the time of a workbook load goes, stage by stage, on a file given by its path:
// inflating the sheet part alone, inflating and parsing it with a handler that does nothing,
// measuring the used range, and the whole load.
// Usage: bench_libro_etapas FILE.xlsx|FILE.ods [--solo-carga] [--zlib]
// --solo-carga: the whole load alone, for a profiler; --zlib: every part inflated by libzip's
// zlib instead of ISA-L, to compare the two.
#include <cstdio>
#include <string>

#include "abrir_motor.h"
#include "leer/cargar_hoja.h"
#include "leer/formato_libro.h"
#include "leer/libro.h"
#include "leer/libro/inflar_adelantado.h"
#include "leer/libro/inflar_rapido.h"
#include "leer/libro/marcas_xml.h"
#include "leer/libro/zip_xml.h"
#include "medicion.h"

namespace {

struct Nada : hk::ManejadorXml {
  void inicio(std::string_view, const char**) override {}
  void fin(std::string_view) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string ruta = argv[1];
  bool solo_carga = false;
  for (int i = 2; i < argc; ++i) {
    if (std::string(argv[i]) == "--solo-carga") solo_carga = true;
    if (std::string(argv[i]) == "--zlib") hk::fijar_inflado_rapido(false);
  }
  if (solo_carga) {
    auto s = hk::abrir_motor();
    double t = hk::bench::segundos([&] { (void)hk::cargar_hoja(s->conexion(), "t1", ruta, std::nullopt); });
    std::printf("whole load:             %.2f s\n", t);
    return 0;
  }
  const bool ods = ruta.size() > 4 && ruta.substr(ruta.size() - 4) == ".ods";
  const std::string parte = ods ? "content.xml" : "xl/worksheets/sheet1.xml";
  auto zip = hk::ArchivoZip::abrir(ruta, "workbook");
  if (!zip) return 1;
  auto entrada = zip->buscar(parte);
  if (!entrada) return 1;
  uint64_t bytes = 0;
  double t = hk::bench::segundos([&] {
    auto f = zip->abrir_entrada(*entrada, ~0ull);
    std::vector<char> b(1 << 20);
    for (;;) {
      auto n = f->leer(b.data(), b.size());
      if (!n || *n == 0) break;
      bytes += *n;
    }
  });
  std::printf("inflate only:           %.2f s (%.0f MiB, %.0f MiB/s)\n", t, static_cast<double>(bytes) / 1048576.0,
              static_cast<double>(bytes) / 1048576.0 / t);
  t = hk::bench::segundos([&] {
    Nada n;
    auto r = hk::leer_marcas(*zip, *entrada, n, ~0ull);
    if (!r) std::printf("%s\n", r.error().c_str());
  });
  std::printf("inflate + parse (none): %.2f s\n", t);
  hk::Resultado<std::unique_ptr<hk::LectorLibro>> libro = hk::fallo("not run");
  t = hk::bench::segundos([&] { libro = hk::abrir_libro(ruta, ods ? hk::FormatoLibro::ods : hk::FormatoLibro::xlsx); });
  if (!libro) return 1;
  std::printf("open workbook:          %.2f s\n", t);
  t = hk::bench::segundos([&] { (void)(*libro)->rango(0); });
  std::printf("measure used range:     %.2f s\n", t);
  uint64_t filas = 0;
  t = hk::bench::segundos([&] {
    (void)(*libro)->recorrer_filas(
        0,
        [&](const hk::FilaCeldas&) -> hk::Resultado<bool> {
          ++filas;
          return true;
        },
        [&](uint64_t) -> hk::Resultado<bool> { return true; });
  });
  std::printf("walk rows (measured):   %.2f s, %llu rows\n", t, static_cast<unsigned long long>(filas));
  auto s = hk::abrir_motor();
  t = hk::bench::segundos([&] { (void)hk::cargar_hoja(s->conexion(), "t1", ruta, std::nullopt); });
  std::printf("whole load:             %.2f s\n", t);
  return 0;
}
