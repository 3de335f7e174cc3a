// Loading a large xlsx and ods sheet through the workbook loader: cells per second and peak
// resident memory, against openpyxl's read-only mode reading the same xlsx.
//
// Usage: bench_libro [rows] [--sin-openpyxl]     (default 1,000,000 rows of 10 columns)
// Each measurement runs in a child process of its own, so that its peak memory is its own.

#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "abrir_motor.h"
#include "leer/cargar_hoja.h"
#include "medicion.h"

namespace {

constexpr int kColumnas = 10;
const char* const kCiudades[] = {"Lisboa", "Oslo", "Quito", "Lima", "Dakar", "Hanoi", "Perth"};

void agregar_num(std::string& s, uint64_t v) { s += std::to_string(v); }

std::string ref(int col, uint64_t fila) {
  std::string r(1, static_cast<char>('A' + col));
  agregar_num(r, fila);
  return r;
}

bool escribir_zip(const std::string& ruta, const std::vector<std::pair<std::string, std::string>>& partes) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [nombre, datos] : partes) {
    zip_source_t* src = zip_source_buffer(z, datos.data(), datos.size(), 0);
    zip_int64_t i = zip_file_add(z, nombre.c_str(), src, ZIP_FL_OVERWRITE);
    if (i < 0) {
      zip_source_free(src);
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), nombre == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
  }
  return zip_close(z) == 0;
}

// Columns: id, unique name, city, category, decimal, whole number, date, date-time, flag, code.
bool hacer_xlsx(const std::string& ruta, uint64_t filas) {
  const char* ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  std::string sst = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst ") + ns + ">";
  const char* encabezados[kColumnas] = {"Id", "Nombre", "Ciudad", "Categoria", "Importe", "Cantidad", "Fecha", "Momento", "Activo", "Codigo"};
  for (auto e : encabezados) sst += std::string("<si><t>") + e + "</t></si>";
  for (auto c : kCiudades) sst += std::string("<si><t>") + c + "</t></si>";
  for (int k = 0; k < 100; ++k) sst += "<si><t>COD-" + std::to_string(k) + "</t></si>";
  const uint64_t base_nombres = kColumnas + 7 + 100;
  for (uint64_t i = 0; i < filas; ++i) sst += "<si><t>Persona " + std::to_string(i) + "</t></si>";
  sst += "</sst>";

  std::string hoja = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet ") + ns + "><sheetData>";
  hoja += "<row r=\"1\">";
  for (int c = 0; c < kColumnas; ++c) hoja += "<c r=\"" + ref(c, 1) + "\" t=\"s\"><v>" + std::to_string(c) + "</v></c>";
  hoja += "</row>";
  for (uint64_t i = 0; i < filas; ++i) {
    const uint64_t f = i + 2;
    hoja += "<row r=\"" + std::to_string(f) + "\">";
    auto celda = [&](int col, const std::string& atr, const std::string& v) {
      hoja += "<c r=\"" + ref(col, f) + "\"" + atr + "><v>" + v + "</v></c>";
    };
    celda(0, "", std::to_string(i + 1));
    celda(1, " t=\"s\"", std::to_string(base_nombres + i));
    celda(2, " t=\"s\"", std::to_string(kColumnas + i % 7));
    celda(3, " t=\"s\"", std::to_string(kColumnas + 7 + i % 100));
    celda(4, "", std::to_string(i % 100000) + "." + std::to_string(i % 100));
    celda(5, "", std::to_string(i * 3));
    celda(6, " s=\"1\"", std::to_string(40000 + i % 9000));
    celda(7, " s=\"2\"", std::to_string(40000 + i % 9000) + ".75");
    celda(8, " t=\"b\"", i % 2 ? "1" : "0");
    celda(9, " t=\"s\"", std::to_string(kColumnas + 7 + (i * 7) % 100));
    hoja += "</row>";
  }
  hoja += "</sheetData></worksheet>";

  std::string estilos = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet ") + ns +
                        "><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>";
  std::string libro = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook ") + ns +
                      "><sheets><sheet name=\"Datos\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
      "</Relationships>";
  std::string raiz =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
      "</Relationships>";
  std::string tipos =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "</Types>";
  return escribir_zip(ruta, {{"[Content_Types].xml", tipos},
                             {"_rels/.rels", raiz},
                             {"xl/workbook.xml", libro},
                             {"xl/_rels/workbook.xml.rels", rels},
                             {"xl/styles.xml", estilos},
                             {"xl/sharedStrings.xml", sst},
                             {"xl/worksheets/sheet1.xml", hoja}});
}

bool hacer_ods(const std::string& ruta, uint64_t filas) {
  std::string c =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
      "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
      "<table:table table:name=\"Datos\"><table:table-row>";
  auto texto = [&](const std::string& t) {
    c += "<table:table-cell office:value-type=\"string\"><text:p>" + t + "</text:p></table:table-cell>";
  };
  auto numero = [&](const std::string& v) {
    c += "<table:table-cell office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" + v + "</text:p></table:table-cell>";
  };
  for (auto e : {"Id", "Nombre", "Ciudad", "Categoria", "Importe", "Cantidad", "Fecha", "Momento", "Activo", "Codigo"}) texto(e);
  c += "</table:table-row>";
  for (uint64_t i = 0; i < filas; ++i) {
    c += "<table:table-row>";
    numero(std::to_string(i + 1));
    texto("Persona " + std::to_string(i));
    texto(kCiudades[i % 7]);
    texto("COD-" + std::to_string(i % 100));
    numero(std::to_string(i % 100000) + "." + std::to_string(i % 100));
    numero(std::to_string(i * 3));
    c += "<table:table-cell office:value-type=\"date\" office:date-value=\"2020-01-" + std::to_string(10 + i % 20) +
         "\"><text:p>x</text:p></table:table-cell>";
    c += "<table:table-cell office:value-type=\"date\" office:date-value=\"2020-01-" + std::to_string(10 + i % 20) +
         "T18:00:00\"><text:p>x</text:p></table:table-cell>";
    c += std::string("<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"") + (i % 2 ? "true" : "false") +
         "\"><text:p>x</text:p></table:table-cell>";
    texto("COD-" + std::to_string((i * 7) % 100));
    c += "<table:table-cell table:number-columns-repeated=\"16374\"/></table:table-row>";
  }
  c += "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>";
  c += "</table:table></office:spreadsheet></office:body></office:document-content>";
  return escribir_zip(ruta, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", c}});
}

// Runs f in a child process; false when the child fails.
template <class F>
bool en_hijo(F&& f) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    bool ok = f();
    std::fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

// Loads the file and prints its figures; the seconds go through a pipe-free file.
bool medir_carga(const std::string& ruta, uint64_t celdas, const std::string& segundos_en) {
  auto s = hk::abrir_motor();
  if (!s) {
    std::printf("session: %s\n", s.error().c_str());
    return false;
  }
  hk::Resultado<hk::HojaCargada> r = hk::fallo("not run");
  double t = hk::bench::segundos([&] { r = hk::cargar_hoja(s->conexion(), "t1", ruta, std::nullopt); });
  if (!r) {
    std::printf("load failed: %s\n", r.error().c_str());
    return false;
  }
  auto filas = hk::contar_filas(*s, "t1");
  std::printf("  %s: %.2f s, %llu rows, %.0f cells/s, peak RSS %.0f MiB\n", std::filesystem::path(ruta).filename().c_str(), t,
              static_cast<unsigned long long>(filas ? *filas : 0), static_cast<double>(celdas) / t,
              static_cast<double>(hk::bench::pico_residente_kib()) / 1024.0);
  if (FILE* f = std::fopen(segundos_en.c_str(), "w")) {
    std::fprintf(f, "%.6f\n", t);
    std::fclose(f);
  }
  return true;
}

double leer_segundos(const std::string& ruta) {
  double t = 0;
  if (FILE* f = std::fopen(ruta.c_str(), "r")) {
    if (std::fscanf(f, "%lf", &t) != 1) t = 0;
    std::fclose(f);
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t filas = 1'000'000;
  bool openpyxl = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sin-openpyxl") == 0) openpyxl = false;
    else filas = std::strtoull(argv[i], nullptr, 10);
  }
  const uint64_t celdas = filas * kColumnas;
  auto dir = std::filesystem::temp_directory_path() / ("hk-bench-libro-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string xlsx = (dir / "datos.xlsx").string(), ods = (dir / "datos.ods").string();
  const std::string tiempo = (dir / "segundos.txt").string();

  std::printf("%llu rows x %d columns\n", static_cast<unsigned long long>(filas), kColumnas);
  if (!en_hijo([&] { return hacer_xlsx(xlsx, filas) && hacer_ods(ods, filas); })) {
    std::printf("could not write the workbooks\n");
    return 1;
  }
  std::printf("  sizes: xlsx %.1f MiB, ods %.1f MiB\n", static_cast<double>(std::filesystem::file_size(xlsx)) / 1048576.0,
              static_cast<double>(std::filesystem::file_size(ods)) / 1048576.0);

  if (!en_hijo([&] { return medir_carga(xlsx, celdas, tiempo); })) return 1;
  const double t_xlsx = leer_segundos(tiempo);
  if (!en_hijo([&] { return medir_carga(ods, celdas, tiempo); })) return 1;

  if (openpyxl) {
    const std::string cmd =
        "/usr/bin/python3 -c \"import openpyxl,sys\n"
        "wb=openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
        "n=0\n"
        "for fila in wb.worksheets[0].iter_rows(values_only=True):\n"
        "    for c in fila: n+=1\n"
        "print('  openpyxl read', n, 'cells')\" " + xlsx;
    int rc = 0;
    double t = hk::bench::segundos([&] { rc = std::system(cmd.c_str()); });
    if (rc == 0 && t_xlsx > 0)
      std::printf("  openpyxl (read-only): %.2f s, %.0f cells/s; xlsx load is %.1fx faster\n", t, static_cast<double>(celdas) / t,
                  t / t_xlsx);
    else
      std::printf("  openpyxl run failed (%d)\n", rc);
  }
  if (!std::getenv("HK_BENCH_GUARDAR")) std::filesystem::remove_all(dir);
  else std::printf("  files kept in %s\n", dir.c_str());
  return 0;
}
