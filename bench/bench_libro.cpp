// Opening a large xlsx and ods sheet through `abrir`, against `abrir` of the same data written as
// CSV, measured in the same run: seconds, ratio to the CSV and peak resident memory of each.
//
// Usage: bench_libro [rows] [--veces N] [--openpyxl] [--bloque BYTES]   (default 1,000,000 rows of 10 columns, 3
// rounds) Each measurement runs in a child process of its own, so that its peak memory is its own. With
// --openpyxl, openpyxl's read-only mode reads the same xlsx as an extra line.
// --bloque sets the size of the blocks an xlsx sheet is cut into (0: read on one thread).

#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "abrir_motor.h"
#include "app.h"
#include "despachador.h"
#include "leer/celdas_a_texto.h"
#include "leer/libro/bloques_hoja.h"
#include "medicion.h"

namespace {

// Builds one table of synthetic rows as xlsx, ods and CSV files, then times how long the `abrir`
// command takes on each. Row `i` is computed by the same formulas in the three writers (only the
// ods uses other dates), so a change to a column has to be made in all three. The writing and each
// timed opening run in forked children, which hand a `Medida` back to the parent through a pipe.
// In each round the CSV goes first, because the ratios of that round divide by its time. A row
// count other than the requested one ends the run with status 1.
constexpr int kColumnas = 10;
// The writers index this with `i % 7`, and `base_nombres` adds the same literal 7, so adding or
// removing a city means changing those numbers too.
const char* const kCiudades[] = {"Lisboa", "Oslo", "Quito", "Lima", "Dakar", "Hanoi", "Perth"};

void agregar_num(std::string& s, uint64_t v) { s += std::to_string(v); }

// Builds a cell reference from a zero-based column and a one-based row: `ref(2, 5)` gives "C5". A
// single letter is produced, so `col` has to stay between 0 and 25.
std::string ref(int col, uint64_t fila) {
  std::string r(1, static_cast<char>('A' + col));
  agregar_num(r, fila);
  return r;
}

// Writes the parts as zip entries in the order given. The sources point at the strings in `partes`
// without copying them, and libzip reads them only in `zip_close`, so `partes` has to stay alive
// and unchanged until then.
bool escribir_zip(const std::string& ruta, const std::vector<std::pair<std::string, std::string>>& partes) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const auto& [nombre, datos] : partes) {
    zip_source_t* src = zip_source_buffer(z, datos.data(), datos.size(), 0);
    zip_int64_t i = zip_file_add(z, nombre.c_str(), src, ZIP_FL_OVERWRITE);
    if (i < 0) {
      // libzip takes ownership of the source only when `zip_file_add` succeeds; after a failure it
      // is still ours to free.
      zip_source_free(src);
      zip_discard(z);
      return false;
    }
    // OpenDocument wants the `mimetype` entry first and uncompressed, so that the file type can be
    // read at a fixed place; `hacer_ods` lists it first for this reason. Everything else is
    // deflated at level 1, the fastest.
    zip_set_file_compression(z, static_cast<zip_uint64_t>(i), nombre == "mimetype" ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
  }
  // Compression and writing happen here, so an error such as a full disk shows up only in this
  // result.
  return zip_close(z) == 0;
}

// Columns: id, unique name, city, category, decimal, whole number, date, date-time, flag, code.
bool hacer_xlsx(const std::string& ruta, uint64_t filas) {
  const char* ns =
      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  // Cells refer to shared strings by position, so the order of the loops below fixes the indices:
  // 0-9 headers, 10-16 cities, 17-116 codes, and the names from 117 on.
  std::string sst = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst ") + ns + ">";
  const char* encabezados[kColumnas] = {"Id",       "Nombre", "Ciudad",  "Categoria", "Importe",
                                        "Cantidad", "Fecha",  "Momento", "Activo",    "Codigo"};
  for (auto e : encabezados) sst += std::string("<si><t>") + e + "</t></si>";
  for (auto c : kCiudades) sst += std::string("<si><t>") + c + "</t></si>";
  for (int k = 0; k < 100; ++k) sst += "<si><t>COD-" + std::to_string(k) + "</t></si>";
  // 10 + 7 + 100 = 117, the index of "Persona 0"; the name of row `i` is at 117 + `i`.
  const uint64_t base_nombres = kColumnas + 7 + 100;
  for (uint64_t i = 0; i < filas; ++i) sst += "<si><t>Persona " + std::to_string(i) + "</t></si>";
  sst += "</sst>";

  std::string hoja = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet ") + ns + "><sheetData>";
  hoja += "<row r=\"1\">";
  // The column number serves as the string index because the headers are the first ten shared
  // strings.
  for (int c = 0; c < kColumnas; ++c) hoja += "<c r=\"" + ref(c, 1) + "\" t=\"s\"><v>" + std::to_string(c) + "</v></c>";
  hoja += "</row>";
  for (uint64_t i = 0; i < filas; ++i) {
    // Sheet rows count from 1 and row 1 holds the headers, so data row 0 goes to sheet row 2.
    const uint64_t f = i + 2;
    hoja += "<row r=\"" + std::to_string(f) + "\">";
    // `atr` is pasted right after the reference, so a non-empty value has to begin with a space.
    auto celda = [&](int col, const std::string& atr, const std::string& v) {
      hoja += "<c r=\"" + ref(col, f) + "\"" + atr + "><v>" + v + "</v></c>";
    };
    celda(0, "", std::to_string(i + 1));
    celda(1, " t=\"s\"", std::to_string(base_nombres + i));
    celda(2, " t=\"s\"", std::to_string(kColumnas + i % 7));
    celda(3, " t=\"s\"", std::to_string(kColumnas + 7 + i % 100));
    // The fraction is not padded with zeros: `i` = 5 gives 5.5 and `i` = 12345 gives 12345.45. The
    // CSV builds its number from the same text.
    celda(4, "", std::to_string(i % 100000) + "." + std::to_string(i % 100));
    celda(5, "", std::to_string(i * 3));
    // Dates are stored as day serials, 40000 to 48999; only the style index tells them from plain
    // numbers. The .75 in the next column is three quarters of a day, 18:00.
    celda(6, " s=\"1\"", std::to_string(40000 + i % 9000));
    celda(7, " s=\"2\"", std::to_string(40000 + i % 9000) + ".75");
    celda(8, " t=\"b\"", i % 2 ? "1" : "0");
    // For `i` = 20, 140 % 100 = 40, so the index is 57, which is "COD-40".
    celda(9, " t=\"s\"", std::to_string(kColumnas + 7 + (i * 7) % 100));
    hoja += "</row>";
  }
  hoja += "</sheetData></worksheet>";

  // The `s` attribute of a cell is a position in `cellXfs`: 0 is general, 1 is format 14, the
  // built-in date, and 2 is format 22, the built-in date with time. Reordering these entries would
  // change the type of the cells.
  std::string estilos =
      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet ") + ns +
      "><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"22\"/></cellXfs></styleSheet>";
  std::string libro = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook ") + ns +
                      "><sheets><sheet name=\"Datos\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  std::string rels =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
      "Target=\"sharedStrings.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
      "Target=\"styles.xml\"/>"
      "</Relationships>";
  std::string raiz =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/>"
      "</Relationships>";
  std::string tipos =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "</Types>";
  return escribir_zip(ruta, {{"[Content_Types].xml", tipos},
                             {"_rels/.rels", raiz},
                             {"xl/workbook.xml", libro},
                             {"xl/_rels/workbook.xml.rels", rels},
                             {"xl/styles.xml", estilos},
                             {"xl/sharedStrings.xml", sst},
                             {"xl/worksheets/sheet1.xml", hoja}});
}

// Builds the whole content.xml in memory, with every string inline in its cell instead of in a
// shared table. Dates and flags carry their value in an attribute and show just "x", so a reader
// has to take the attribute and not the displayed text.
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
    c += "<table:table-cell office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" + v +
         "</text:p></table:table-cell>";
  };
  for (auto e : {"Id", "Nombre", "Ciudad", "Categoria", "Importe", "Cantidad", "Fecha", "Momento", "Activo", "Codigo"})
    texto(e);
  c += "</table:table-row>";
  for (uint64_t i = 0; i < filas; ++i) {
    c += "<table:table-row>";
    numero(std::to_string(i + 1));
    texto("Persona " + std::to_string(i));
    texto(kCiudades[i % 7]);
    texto("COD-" + std::to_string(i % 100));
    numero(std::to_string(i % 100000) + "." + std::to_string(i % 100));
    numero(std::to_string(i * 3));
    // 10 + `i` % 20 stays within 10-29, so the day has two digits without padding and is valid in
    // January.
    c += "<table:table-cell office:value-type=\"date\" office:date-value=\"2020-01-" + std::to_string(10 + i % 20) +
         "\"><text:p>x</text:p></table:table-cell>";
    c += "<table:table-cell office:value-type=\"date\" office:date-value=\"2020-01-" + std::to_string(10 + i % 20) +
         "T18:00:00\"><text:p>x</text:p></table:table-cell>";
    c += std::string("<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"") +
         (i % 2 ? "true" : "false") + "\"><text:p>x</text:p></table:table-cell>";
    texto("COD-" + std::to_string((i * 7) % 100));
    // Fills the row up to the full sheet width with one repeated empty cell: 10 + 16374 = 16384
    // columns.
    c += "<table:table-cell table:number-columns-repeated=\"16374\"/></table:table-row>";
  }
  // A long run of repeated empty rows closes the table. `main` expects exactly `filas` rows back,
  // so this filler must not be counted as data.
  c += "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell "
       "table:number-columns-repeated=\"16384\"/></table:table-row>";
  c += "</table:table></office:spreadsheet></office:body></office:document-content>";
  return escribir_zip(ruta, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", c}});
}

// The same table as the xlsx gives, written as CSV: every cell as the workbook loader writes it.
bool hacer_csv(const std::string& ruta, uint64_t filas) {
  std::FILE* f = std::fopen(ruta.c_str(), "wb");
  if (!f) return false;
  std::string linea = "Id,Nombre,Ciudad,Categoria,Importe,Cantidad,Fecha,Momento,Activo,Codigo\n";
  std::string texto;
  // Formats a number through `hk::escribir_celda`, and puts a comma before it unless it opens the
  // line. `texto` is shared between calls and not cleared here, so this relies on each call
  // replacing its content.
  auto numero = [&](double v, bool fecha, bool primero = false) {
    hk::Celda c;
    c.tipo = fecha ? hk::Celda::Tipo::fecha_hora : hk::Celda::Tipo::numero;
    c.numero = v;
    hk::escribir_celda(c, texto);
    if (!primero) linea += ',';
    linea += texto;
  };
  bool ok = std::fwrite(linea.data(), 1, linea.size(), f) == linea.size();
  for (uint64_t i = 0; i < filas && ok; ++i) {
    linea.clear();
    numero(static_cast<double>(i + 1), false, true);
    linea += ",Persona " + std::to_string(i) + "," + kCiudades[i % 7] + ",COD-" + std::to_string(i % 100);
    // Parses the same decimal text the xlsx holds, so both files start from the same double.
    numero(std::stod(std::to_string(i % 100000) + "." + std::to_string(i % 100)), false);
    numero(static_cast<double>(i * 3), false);
    numero(static_cast<double>(40000 + i % 9000), true);
    numero(std::stod(std::to_string(40000 + i % 9000) + ".75"), true);
    linea += i % 2 ? ",TRUE" : ",FALSE";
    linea += ",COD-" + std::to_string((i * 7) % 100) + "\n";
    ok = std::fwrite(linea.data(), 1, linea.size(), f) == linea.size();
  }
  // `fclose` comes first in the expression so that the file is closed even after a failed write.
  // It also flushes the last buffered bytes, which can fail by itself.
  return std::fclose(f) == 0 && ok;
}

// Crosses the pipe as raw bytes, so it has to stay trivially copyable: no strings or vectors. The
// defaults, with zero rows, stand for a failed measurement.
struct Medida {
  double segundos = -1;
  uint64_t pico_kib = 0;
  uint64_t filas = 0;
};

// Runs `f(medida)` in a child process; f fills in its seconds and rows (0 on failure), the
// child adds its peak resident memory.
template <class F>
Medida en_hijo(F&& f) {
  // Anything left in the buffer would be copied by `fork` and printed twice, since the child
  // flushes its own copy too.
  std::fflush(stdout);
  int tubo[2];
  if (::pipe(tubo) != 0) return {};
  pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::close(tubo[0]);
    Medida m;
    f(m);
    // Taken after `f` has returned, so the peak covers all its work.
    m.pico_kib = hk::bench::pico_residente_kib();
    std::fflush(stdout);
    if (::write(tubo[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(1);
    // `_exit` skips the exit handlers and static destructors inherited from the parent.
    _exit(0);
  }
  ::close(tubo[1]);
  Medida m;
  // Blocks until the child writes. If the child dies first, `read` returns 0, because the parent
  // has closed its own write end, and the measurement falls back to the defaults.
  if (::read(tubo[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = {};
  ::close(tubo[0]);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  return m;
}

// Opens the file as the page does, through the `abrir` command; answers the rows of the table
// (0 on failure). The clock runs over the command alone, not over opening the engine.
Medida por_abrir(const std::string& ruta) {
  return en_hijo([&](Medida& m) {
    // The engine is opened inside the child, so each measurement starts with a new one. The early
    // returns leave `filas` at 0.
    auto s = hk::abrir_motor();
    if (!s) return;
    auto app = hk::preparar_app(std::move(*s));
    if (!app) return;
    uint64_t filas = 0;
    m.segundos = hk::bench::segundos([&] {
      // `filas` is read as soon as the timing ends, so the callback has to have run before
      // `despachar_comando` returns.
      hk::despachar_comando(**app, "abrir", hk::json{{"ruta", ruta}}, [&](hk::Resultado<std::string> r) {
        if (!r) {
          std::fprintf(stderr, "abrir failed: %s\n", r.error().c_str());
          return;
        }
        // With exceptions turned off, malformed JSON gives a discarded value, for which
        // `is_object` is false.
        auto j = hk::json::parse(*r, nullptr, false);
        if (j.is_object() && j.contains("filas") && j["filas"].is_number_unsigned())
          filas = j["filas"].get<uint64_t>();
        else
          filas = 1;
      });
    });
    m.filas = filas;
  });
}

// Takes a copy because it sorts. {3, 1, 2} gives 2, {1, 2, 3, 4} gives 2.5, and an empty list
// gives 0.
double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t filas = 1'000'000;
  int veces = 3;
  bool openpyxl = false;
  // The block size is set in this process before any `fork`, so every child inherits it. `veces`
  // is kept at 1 or more, which the summary needs to have values to read.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--openpyxl") == 0)
      openpyxl = true;
    else if (std::strcmp(argv[i], "--bloque") == 0 && i + 1 < argc)
      hk::fijar_bloque_hoja(std::strtoull(argv[++i], nullptr, 10));
    else if (std::strcmp(argv[i], "--veces") == 0 && i + 1 < argc)
      veces = std::max(1, std::atoi(argv[++i]));
    else
      filas = std::strtoull(argv[i], nullptr, 10);
  }
  const uint64_t celdas = filas * kColumnas;
  // The process id keeps simultaneous runs apart. XDG_CONFIG_HOME then points here and is
  // inherited by the children, so settings looked up through it do not come from the user's own
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("hk-bench-libro-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  const std::string xlsx = (dir / "datos.xlsx").string(), ods = (dir / "datos.ods").string(),
                    csv = (dir / "datos.csv").string();

  std::printf("%llu rows x %d columns, %d rounds\n", static_cast<unsigned long long>(filas), kColumnas, veces);
  // The large strings live and die in a child. Built in the parent, they could enlarge the memory
  // that later children start from. The bool becomes 1 only if all three files were written.
  if (en_hijo([&](Medida& m) {
        m.filas = hacer_xlsx(xlsx, filas) && hacer_ods(ods, filas) && hacer_csv(csv, filas);
      }).filas != 1) {
    std::printf("could not write the files\n");
    return 1;
  }
  std::printf("  sizes: xlsx %.1f MiB, ods %.1f MiB, csv %.1f MiB\n",
              static_cast<double>(std::filesystem::file_size(xlsx)) / 1048576.0,
              static_cast<double>(std::filesystem::file_size(ods)) / 1048576.0,
              static_cast<double>(std::filesystem::file_size(csv)) / 1048576.0);

  // `segundos` and `razones` get one entry per round; `pico_kib` keeps the largest peak of all
  // rounds.
  struct Serie {
    const char* nombre;
    const std::string* ruta;
    std::vector<double> segundos, razones;
    uint64_t pico_kib = 0;
  };
  // The order matters: the first entry is the base of the ratios, and `series[1]` is compared with
  // openpyxl at the end.
  Serie series[] = {{"csv", &csv, {}, {}}, {"xlsx", &xlsx, {}, {}}, {"ods", &ods, {}, {}}};
  // Each round goes through all three formats, so a slow spell of the machine tends to hit both
  // sides of a ratio.
  for (int v = 0; v < veces; ++v) {
    double t_csv = 0;
    for (auto& s : series) {
      Medida m = por_abrir(*s.ruta);
      if (m.filas != filas) {
        std::printf("abrir %s gave %llu rows, not %llu\n", s.nombre, static_cast<unsigned long long>(m.filas),
                    static_cast<unsigned long long>(filas));
        return 1;
      }
      // The CSV sets the base before its own ratio is computed, so that one is 1. If it takes 0.5
      // s and the xlsx 1.5 s, the xlsx gets 3.
      if (&s == &series[0]) t_csv = m.segundos;
      s.segundos.push_back(m.segundos);
      s.razones.push_back(m.segundos / t_csv);
      s.pico_kib = std::max(s.pico_kib, m.pico_kib);
      std::printf("  round %d: abrir %-4s %6.2f s, ratio to csv %5.2f, peak RSS %4.0f MiB\n", v + 1, s.nombre,
                  m.segundos, m.segundos / t_csv, static_cast<double>(m.pico_kib) / 1024.0);
    }
  }
  std::printf("median of %d rounds (spread min-max):\n", veces);
  for (auto& s : series) {
    auto [rmin, rmax] = std::minmax_element(s.razones.begin(), s.razones.end());
    auto [tmin, tmax] = std::minmax_element(s.segundos.begin(), s.segundos.end());
    // The cell rate leaves out the header: 1,000,000 rows are 10,000,000 cells, and a median of 2
    // s gives 5,000,000 cells/s. The goal is only printed; missing it does not change the exit
    // status.
    std::printf("  abrir %-4s %6.2f s (%.2f-%.2f), %.0f cells/s, ratio to csv %5.2f (%.2f-%.2f)%s, peak RSS %.0f MiB\n",
                s.nombre, mediana(s.segundos), *tmin, *tmax, static_cast<double>(celdas) / mediana(s.segundos),
                mediana(s.razones), *rmin, *rmax, &s == &series[0] ? "" : " (goal <= 3)",
                static_cast<double>(s.pico_kib) / 1024.0);
  }

  if (openpyxl) {
    // The inner loop visits each cell so that the lazy read-only mode really reads the sheet. Its
    // printed count includes the header row, unlike `celdas`.
    const std::string cmd =
        "/usr/bin/python3 -c \"import openpyxl,sys\n"
        "wb=openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
        "n=0\n"
        "for fila in wb.worksheets[0].iter_rows(values_only=True):\n"
        "    for c in fila: n+=1\n"
        "print('  openpyxl read', n, 'cells')\" " +
        xlsx;
    int rc = 0;
    // This time includes starting Python and importing openpyxl, while the `abrir` times leave out
    // opening the engine.
    double t = hk::bench::segundos([&] { rc = std::system(cmd.c_str()); });
    if (rc == 0)
      std::printf("  openpyxl (read-only): %.2f s, %.0f cells/s; abrir xlsx is %.1fx faster\n", t,
                  static_cast<double>(celdas) / t, t / mediana(series[1].segundos));
    else
      std::printf("  openpyxl run failed (%d)\n", rc);
  }
  // Setting HK_BENCH_GUARDAR to any value, even an empty one, keeps the generated files.
  if (!std::getenv("HK_BENCH_GUARDAR"))
    std::filesystem::remove_all(dir);
  else
    std::printf("  files kept in %s\n", dir.c_str());
  return 0;
}
