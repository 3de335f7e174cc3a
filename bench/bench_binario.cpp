// Reads a large .xlsb and a large .xls through the workbook readers and prints cells per second
// and peak resident memory. Peers measured in the same run: for the .xlsb, only inflating its
// zip parts; for the .xls, reading every cell through libfreexl.
//   bench_binario [rows of the xlsb (1000000)] [rows of the xls (65535)]
#include <freexl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "leer/libro.h"
#include "medicion.h"

namespace {

// Used by the .xlsb writer here and passed to the script that writes the .xls, so both files have
// the same width.
constexpr int kColumnas = 10;

// Appends one record of the binary workbook format: type, length, body. A type from 0x80 up takes
// two bytes, the low seven bits first with the high bit set: 617 is 0x269 and becomes E9 04.
// Smaller types take a single byte.
void rec(std::string& s, uint32_t tipo, const std::string& cuerpo) {
  if (tipo < 0x80) {
    s.push_back(static_cast<char>(tipo));
  } else {
    s.push_back(static_cast<char>((tipo & 0x7F) | 0x80));
    s.push_back(static_cast<char>(tipo >> 7));
  }
  size_t n = cuerpo.size();
  // The length goes out in groups of seven bits, lowest first, with the high bit set while more
  // follow: 160 becomes A0 01. Testing at the end of the loop makes an empty body still write its
  // single zero length byte.
  do {
    uint8_t b = n & 0x7F;
    n >>= 7;
    s.push_back(static_cast<char>(b | (n ? 0x80 : 0)));
  } while (n);
  s += cuerpo;
}

// These three copy the bytes as the machine holds them. The format wants the low byte first, so
// the writer depends on a little-endian processor.
std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string u16(uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); }
std::string f64(double v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
// A string as the format stores it: a 32-bit count of characters, then two bytes for each. Filling
// the high byte with zero is right for ASCII only. "t1" becomes 02 00 00 00 74 00 31 00.
std::string ancho(const std::string& ascii) {
  std::string r = u32(static_cast<uint32_t>(ascii.size()));
  for (char c : ascii) {
    r.push_back(c);
    r.push_back('\0');
  }
  return r;
}

// Writes an .xlsb of `filas` rows: whole numbers, decimals, shared strings and dates in turn.
void escribir_xlsb(const std::string& ruta, uint32_t filas) {
  std::string libro, estilos, textos, hoja;
  rec(libro, 0x83, "");
  rec(libro, 0x99, u32(0) + u32(0) + ancho(""));
  // rId1 must be the same Id that the workbook's relationships give to worksheets/sheet1.bin,
  // since a reader finds the sheet's part through it.
  rec(libro, 0x9C, u32(0) + u32(1) + ancho("rId1") + ancho("Datos"));
  rec(libro, 0x84, "");
  std::string xf_general = u16(0xFFFF) + u16(0) + std::string(12, '\0');
  std::string xf_fecha = u16(0xFFFF) + u16(14) + std::string(12, '\0');
  // Two cell formats, known to the cells by their position: 0 is the general one, 1 carries number
  // format 14, a built-in date. Swapping the next two records would turn the plain numbers into
  // dates.
  rec(estilos, 617, u32(2));
  rec(estilos, 47, xf_general);
  rec(estilos, 47, xf_fecha);
  rec(estilos, 618, "");
  constexpr uint32_t kTextos = 5000;
  rec(textos, 0x9F, u32(kTextos) + u32(kTextos));
  for (uint32_t i = 0; i < kTextos; ++i) rec(textos, 19, std::string(1, '\0') + ancho("t" + std::to_string(i)));
  rec(textos, 0xA0, "");
  // The ten cell records of a row take 160 bytes, five of 14 and five of 18, so reserving them
  // avoids most of the copying while the sheet grows. The whole sheet stays in memory until the
  // zip is closed.
  hoja.reserve(static_cast<size_t>(filas) * 160);
  rec(hoja, 0x81, "");
  rec(hoja, 0x91, "");
  for (uint32_t r = 0; r < filas; ++r) {
    rec(hoja, 0, u32(r) + u32(0) + u16(300) + std::string(3, '\0') + u32(0));
    for (uint32_t c = 0; c < kColumnas; ++c) {
      std::string celda = u32(c);
      switch (c % 4) {
        // A whole number packed into 32 bits: the value sits above two flag bits, and flag 2 says
        // integer. Row 3, column 4 holds 34, written as 34 * 4 + 2 = 138. Values must stay below
        // 2^29 to fit the signed 30-bit field.
        case 0: rec(hoja, 2, celda + u32(0) + u32(((r * 10 + c) << 2) | 2)); break;
        case 1: rec(hoja, 5, celda + u32(0) + f64((r + c) * 0.5)); break;
        // The cell holds an index into the shared strings, and the remainder keeps it inside the
        // table: row 1000, column 2 gives 7002 % 5000 = 2002, the text t2002.
        case 2: rec(hoja, 7, celda + u32(0) + u32((r * 7 + c) % kTextos)); break;
        // A date is an ordinary number of days, here 40000 to 42999. Only format 1 in the second
        // field tells a reader to take it as a date.
        default: rec(hoja, 5, celda + u32(1) + f64(40000 + r % 3000)); break;
      }
    }
  }
  rec(hoja, 0x92, "");
  rec(hoja, 0x82, "");
  std::string raiz =
      "<?xml version=\"1.0\"?><Relationships "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
      "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
      "officeDocument\" Target=\"xl/workbook.bin\"/></Relationships>";
  const char* t = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  std::string rels = std::string(
                         "<?xml version=\"1.0\"?><Relationships "
                         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">") +
                     "<Relationship Id=\"rId1\" Type=\"" + t + "worksheet\" Target=\"worksheets/sheet1.bin\"/>" +
                     "<Relationship Id=\"rId2\" Type=\"" + t + "styles\" Target=\"styles.bin\"/>" +
                     "<Relationship Id=\"rId3\" Type=\"" + t + "sharedStrings\" Target=\"sharedStrings.bin\"/>" +
                     "</Relationships>";
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // A failure ends the process with status 1. The writer runs inside en_hijo, so this stops the
  // child alone, and the parent sees the status and skips the .xlsb.
  if (!z) std::exit(1);
  std::vector<std::pair<std::string, std::string*>> partes = {
      {"_rels/.rels", &raiz},      {"xl/_rels/workbook.bin.rels", &rels}, {"xl/workbook.bin", &libro},
      {"xl/styles.bin", &estilos}, {"xl/sharedStrings.bin", &textos},     {"xl/worksheets/sheet1.bin", &hoja}};
  for (auto& [nombre, datos] : partes) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only when the
    // archive is closed, so the strings in partes must stay alive and unchanged until zip_close.
    zip_source_t* s = zip_source_buffer(z, datos->data(), datos->size(), 0);
    if (!s || zip_file_add(z, nombre.c_str(), s, ZIP_FL_OVERWRITE) < 0) std::exit(1);
  }
  // The compressing and writing happen here, so a full disk shows up in this result and not in the
  // calls above.
  if (zip_close(z) != 0) std::exit(1);
}

// Runs f in a child process, so that its memory does not count in this process's peak.
template <class F>
bool en_hijo(F&& f) {
  pid_t p = fork();
  if (p == 0) {
    f();
    // Leaves without flushing the output buffers copied from the parent. A normal exit would print
    // again whatever text was still waiting in them.
    _exit(0);
  }
  int estado = 0;
  waitpid(p, &estado, 0);
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

// Writing 5 to this file makes Linux lower the recorded peak to the current resident size. The
// stream writes it out when it closes on return, so the new peak counts from the end of this call.
void reiniciar_pico() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

struct Lectura {
  double segundos = 0;
  uint64_t celdas = 0;
  uint64_t pico_kib = 0;
  bool ok = false;
};

Lectura leer_con_lector(const std::string& ruta, hk::FormatoLibro formato) {
  reiniciar_pico();
  Lectura l;
  l.segundos = hk::bench::segundos([&] {
    // Opening is inside the timed block, and so is the release of the reader at its end: the time
    // covers the whole life of the workbook, as it does for the peers.
    auto lector = hk::abrir_libro(ruta, formato);
    if (!lector.ok()) {
      std::printf("  failed: %s\n", lector.error().c_str());
      return;
    }
    auto r = (*lector)->recorrer(0, [&](const hk::FilaCeldas& f) -> hk::Resultado<bool> {
      // Only cells with content count, the comparison adding 0 or 1, so that the figure can be set
      // beside that of libfreexl, which skips null cells too.
      for (const auto& c : f) l.celdas += c.tipo != hk::Celda::Tipo::vacia;
      return true;
    });
    l.ok = r.ok();
    if (!r.ok()) std::printf("  failed: %s\n", r.error().c_str());
  });
  // The reader is already gone here, but the recorded peak does not fall when memory is released.
  l.pico_kib = hk::bench::pico_residente_kib();
  return l;
}

// The least that any reader of this file must do: each part is inflated in pieces of 64 KiB and
// dropped. Set against the reader's time, it shows how much goes into decoding records.
double solo_inflar(const std::string& ruta) {
  return hk::bench::segundos([&] {
    int err = 0;
    zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY, &err);
    if (!z) return;
    std::vector<char> b(1 << 16);
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
      if (!f) continue;
      // zip_fread gives 0 at the end of the part and a negative number on an error, and both end
      // the loop.
      while (zip_fread(f, b.data(), b.size()) > 0) {
      }
      zip_fclose(f);
    }
    zip_discard(z);
  });
}

// Adds to the caller's counter, which must therefore start at 0. If the file does not open, the
// counter stays as it was and the time covers only the failed attempt.
double con_freexl(const std::string& ruta, uint64_t& celdas) {
  return hk::bench::segundos([&] {
    const void* h = nullptr;
    if (freexl_open(ruta.c_str(), &h) != FREEXL_OK) return;
    unsigned int filas = 0;
    unsigned short cols = 0;
    if (freexl_select_active_worksheet(h, 0) == FREEXL_OK &&
        freexl_worksheet_dimensions(h, &filas, &cols) == FREEXL_OK) {
      for (unsigned int r = 0; r < filas; ++r)
        for (unsigned short c = 0; c < cols; ++c) {
          FreeXL_CellValue v;
          if (freexl_get_cell_value(h, r, c, &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL) ++celdas;
        }
    }
    freexl_close(h);
  });
}

void informar(const char* que, const Lectura& l) {
  std::printf("  %s: %.3f s, %llu cells, %.0f cells/s, peak resident %llu KiB\n", que, l.segundos,
              static_cast<unsigned long long>(l.celdas), static_cast<double>(l.celdas) / l.segundos,
              static_cast<unsigned long long>(l.pico_kib));
}

}  // namespace

int main(int argc, char** argv) {
  uint32_t filas_xlsb = argc > 1 ? static_cast<uint32_t>(std::stoul(argv[1])) : 1000000;
  uint32_t filas_xls = argc > 2 ? static_cast<uint32_t>(std::stoul(argv[2])) : 65535;
  // The process number in the name keeps two simultaneous runs from writing over each other's
  // workbooks.
  auto dir = std::filesystem::temp_directory_path() / ("hk_bench_binario_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string xlsb = (dir / "grande.xlsb").string();
  std::string xls = (dir / "grande.xls").string();

  std::printf("xls: %u rows x %d columns (written by python3 xlwt)\n", filas_xls, kColumnas);
  // The script is found from the path of this source file as the compiler saw it: one step up
  // drops the file name, the next drops bench. The source tree must still be in that place when
  // the program runs.
  std::string guion =
      (std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/leer/fixtures/hacer_xls.py").string();
  std::string orden = "/usr/bin/python3 '" + guion + "' grande '" + xls + "' " + std::to_string(filas_xls) + " " +
                      std::to_string(kColumnas);
  // Without Python or its xlwt module this half is skipped, and the .xlsb is still measured.
  if (std::system(orden.c_str()) != 0) {
    std::printf("  could not write the .xls\n");
  } else {
    Lectura l = leer_con_lector(xls, hk::FormatoLibro::xls);
    informar("reader", l);
    uint64_t celdas_freexl = 0;
    double t = con_freexl(xls, celdas_freexl);
    std::printf("  libfreexl: %.3f s, %llu cells (dates as text); reader / libfreexl = %.2f\n", t,
                static_cast<unsigned long long>(celdas_freexl), l.segundos / t);
  }

  std::printf("xlsb: %u rows x %d columns (own writer)\n", filas_xlsb, kColumnas);
  if (!en_hijo([&] { escribir_xlsb(xlsb, filas_xlsb); })) {
    std::printf("  could not write the .xlsb\n");
  } else {
    std::printf("  file: %llu bytes\n", static_cast<unsigned long long>(std::filesystem::file_size(xlsb)));
    Lectura l = leer_con_lector(xlsb, hk::FormatoLibro::xlsb);
    informar("reader", l);
    double t = solo_inflar(xlsb);
    std::printf("  inflating the zip parts only: %.3f s; reader / inflating = %.2f\n", t, l.segundos / t);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
