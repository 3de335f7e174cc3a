// Loading a large dBASE table: records and cells per second and peak memory, against the same
// data loaded from CSV by the database's own reader in the same run.
//
//   bench_dbf [records]        (default 1000000)

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "abrir_motor.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "leer/dbase/leer_dbf.h"
#include "medicion.h"

namespace {

// A field as the header describes it: name, type letter, width in bytes within the record, and
// decimals. For the text-like types the width is a number of characters; for I, Y and B it is the
// size of the binary value.
struct Campo {
  const char* nombre;
  char tipo;
  uint8_t largo;
  uint8_t decimales;
};

// The order here is the order inside the record. The steps in escribir that fill a record and the
// CSV heading repeat it by hand, so a field added or moved must change in all three places.
constexpr Campo kCampos[] = {
    {"ID", 'N', 18, 0},  {"NAME", 'C', 24, 0},  {"CITY", 'C', 16, 0}, {"AMOUNT", 'N', 12, 2}, {"RATE", 'F', 10, 3},
    {"BORN", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}, {"COUNT", 'I', 4, 0}, {"PRICE", 'Y', 8, 0},   {"RATIO", 'B', 8, 0},
};
constexpr size_t kNumCampos = sizeof kCampos / sizeof kCampos[0];

// Writes the lowest bytes of v, low byte first on any processor, over bytes that must already
// exist in s. A header length of 353 (0x161) in two bytes becomes 61 01.
void poner_le(std::string& s, size_t pos, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) s[pos + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// Pads on the left, as numeric fields are aligned. v must not be longer than n: the subtraction is
// unsigned and would wrap to a huge count of blanks.
std::string derecha(const std::string& v, size_t n) { return std::string(n - v.size(), ' ') + v; }

// Writes the table and the same values as CSV.
void escribir(const std::string& dbf, const std::string& csv, uint64_t registros) {
  // Starts at 1 for the deletion mark that opens each dBASE record. With the ten widths, 109 bytes
  // together, a record takes 110.
  uint32_t largo_registro = 1;
  for (const auto& c : kCampos) largo_registro += c.largo;
  std::string cab(32, '\0');
  cab[0] = 0x30;
  poner_le(cab, 4, registros, 4);
  // The records begin right after the header: 32 bytes, 32 more for each of the ten fields, and
  // the closing byte, 353 in all. A wrong number here would shift each field that is read.
  poner_le(cab, 8, 32 + 32 * kNumCampos + 1, 2);
  poner_le(cab, 10, largo_registro, 2);
  cab[29] = 0x03;
  for (const auto& c : kCampos) {
    // The descriptor starts full of zeros, which also ends the name inside its 11 bytes, so a name
    // may have 10 letters at most.
    std::string d(32, '\0');
    std::memcpy(d.data(), c.nombre, std::strlen(c.nombre));
    d[11] = c.tipo;
    d[16] = static_cast<char>(c.largo);
    d[17] = static_cast<char>(c.decimales);
    cab += d;
  }
  cab += '\x0D';
  std::ofstream f(dbf, std::ios::binary);
  std::ofstream g(csv, std::ios::binary);
  f << cab;
  g << "ID,NAME,CITY,AMOUNT,RATE,BORN,ACTIVE,COUNT,PRICE,RATIO\n";
  const char* ciudades[] = {"Lisboa", "Montevideo", "Cork", "Graz"};
  std::string r(largo_registro, ' ');
  for (uint64_t i = 0; i < registros; ++i) {
    const std::string id = std::to_string(100000000000000000ull + i);
    const std::string nombre = "Person " + std::to_string(i);
    const std::string ciudad = ciudades[i % 4];
    // The decimals run from 10 to 99 and so always have two digits: record 5 gives 5.15.
    const std::string monto = std::to_string(i % 100000) + "." + std::to_string(10 + i % 90);
    const std::string tasa = std::to_string(i % 1000) + ".125";
    // Year, month and day without separators, made so that each date exists: months go from 01 to
    // 09 and days from 10 to 19. Record 25 gives 19750815.
    const std::string fecha =
        std::to_string(1950 + i % 70) + "0" + std::to_string(1 + i % 9) + "1" + std::to_string(i % 10);
    const bool activo = i % 3 != 0;
    const auto cuenta = static_cast<int32_t>(i % 50000) - 100;
    const double razon = static_cast<double>(i) / 7.0;
    std::fill(r.begin(), r.end(), ' ');
    // Byte 0 stays blank, which marks the record as not deleted. From here p must advance by the
    // full width of each field, not by the length of its text.
    size_t p = 1;
    r.replace(p, 18, derecha(id, 18)), p += 18;
    // Replaces as many characters as it inserts, so the record keeps its length and the blanks
    // left by the fill pad the field on the right.
    r.replace(p, nombre.size(), nombre), p += 24;
    r.replace(p, ciudad.size(), ciudad), p += 16;
    r.replace(p, 12, derecha(monto, 12)), p += 12;
    r.replace(p, 10, derecha(tasa, 10)), p += 10;
    r.replace(p, 8, fecha), p += 8;
    r[p] = activo ? 'T' : 'F', p += 1;
    // The count begins at -100. The cast to unsigned keeps the two's complement bits of a negative
    // number, which is how the field stores it.
    poner_le(r, p, static_cast<uint32_t>(cuenta), 4), p += 4;
    // The currency type is a whole number of ten-thousandths: record 7 stores 72500, that is 7.25,
    // the value the CSV receives as text.
    poner_le(r, p, (i % 1000000) * 10000 + 2500, 8), p += 8;
    uint64_t bits;
    std::memcpy(&bits, &razon, 8);
    poner_le(r, p, bits, 8);
    f << r;
    g << id << ',' << nombre << ',' << ciudad << ',' << monto << ',' << tasa << ',' << fecha << ','
      << (activo ? "TRUE" : "FALSE") << ',' << cuenta << ',' << (i % 1000000) << ".25," << razon << '\n';
  }
  // The end-of-file mark of the format. Both streams close on return, so the files are complete
  // before the loads are timed.
  f << '\x1A';
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t registros = argc > 1 ? std::stoull(argv[1]) : 1000000;
  const auto carpeta = std::filesystem::temp_directory_path() / ("hk_bench_dbf_" + std::to_string(::getpid()));
  std::filesystem::create_directories(carpeta);
  const std::string dbf = (carpeta / "grande.dbf").string();
  const std::string csv = (carpeta / "grande.csv").string();
  escribir(dbf, csv, registros);

  auto s = hk::abrir_motor();
  if (!s) {
    std::fprintf(stderr, "%s\n", s.error().c_str());
    return 1;
  }
  hk::Resultado<std::vector<std::string>> r = std::vector<std::string>{};
  const double t_dbf = hk::bench::segundos([&] { r = hk::leer_dbf(s->conexion(), "t1", dbf); });
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  // Read before the CSV load, which would otherwise raise it. It does include what the process
  // used for writing the files and opening the engine.
  const uint64_t pico_dbf = hk::bench::pico_residente_kib();
  hk::Resultado<void> c = hk::exito();
  const double t_csv = hk::bench::segundos([&] {
    // With all_varchar the CSV reader keeps each value as text and spends nothing on converting to
    // other types.
    c = hk::engine_execute_batch(
        s->conexion(), "CREATE TABLE t2 AS SELECT * FROM read_csv(" + hk::literal_sql(csv) + ", all_varchar = true)");
  });
  if (!c) {
    std::fprintf(stderr, "%s\n", c.error().c_str());
    return 1;
  }
  auto n = hk::contar_filas(*s, "t1");
  // The files can go now, because both loads have copied their rows into tables and the count is
  // taken.
  std::filesystem::remove_all(carpeta);

  const double celdas = static_cast<double>(registros) * kNumCampos;
  std::printf("records: %llu (%zu fields), loaded: %llu\n", static_cast<unsigned long long>(registros), kNumCampos,
              static_cast<unsigned long long>(n ? *n : 0));
  std::printf("dbf load:  %.3f s, %.0f records/s, %.0f cells/s\n", t_dbf, static_cast<double>(registros) / t_dbf,
              celdas / t_dbf);
  std::printf("csv peer:  %.3f s (read_csv, all_varchar)\n", t_csv);
  std::printf("dbf / csv time ratio: %.2f\n", t_dbf / t_csv);
  std::printf("peak resident after dbf load: %llu KiB\n", static_cast<unsigned long long>(pico_dbf));
  return 0;
}
