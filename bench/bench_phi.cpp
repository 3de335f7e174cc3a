// Detection of protected health information on a wide table against the profile of the same
// table, measured in the same run: phi profiles every column first, then samples each one.
//   bench_phi [rows]
//   bench_phi --ancha [columns]   (a CSV of 5 rows and 16,000 columns by default, opened as a file)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "abrir_motor.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "leer/abrir_archivo.h"
#include "medicion.h"
#include "phi/conteos_phi.h"
#include "phi/detectar_phi.h"
#include "phi/muestras_a_la_vez.h"
#include "sesion_bench.h"
#include "tabla_ancha.h"
#include "unir/diagnostico.h"

namespace {

using namespace hk;

using bench::ejecutar;
using bench::exigir;

uint64_t argumento(int argc, char** argv, int i, uint64_t defecto) {
  return argc > i ? std::strtoull(argv[i], nullptr, 10) : defecto;
}

struct Columna {
  const char* nombre;
  const char* expresion;  // over `range`, text
};

// Thirty columns of a clinic extract: identifiers, names, dates, free text, codes and plain values.
const Columna kColumnas[] = {
    {"record_id", "'R' || lpad(range::VARCHAR, 8, '0')"},
    {"MRN", "lpad((range * 7 % 9000000)::VARCHAR, 8, '0')"},
    {"first_name",
     "(['Ana','Luis','Mary','John','Aiko','Omar','Zoe','Ivan','Lena','Raj'])[range % 10 + 1] || "
     "CASE WHEN range % 7 = 0 THEN 'a' ELSE '' END"},
    {"last_name", "(['Smith','Garcia','Lee','Okafor','Novak','Silva','Khan','Brown'])[range % 8 + 1] || (range % 500)"},
    {"Patient Name", "'Pat ' || (['Smith','Garcia','Lee','Okafor'])[range % 4 + 1] || ' ' || (range % 3000)"},
    {"DOB", "strftime(DATE '1930-01-01' + (range % 30000)::INTEGER, '%m/%d/%Y')"},
    {"visit_date", "strftime(DATE '2020-01-01' + (range % 1500)::INTEGER, '%Y-%m-%d')"},
    {"admitted", "(43000 + range % 3000)::VARCHAR"},
    {"Age", "(range % 100)::VARCHAR"},
    {"home_phone", "'(' || (200 + range % 700) || ') 555-' || lpad((range % 10000)::VARCHAR, 4, '0')"},
    {"email", "'user' || range || '@example.org'"},
    {"SSN",
     "lpad((range % 900)::VARCHAR, 3, '1') || '-' || lpad((range % 90)::VARCHAR, 2, '0') || '-' || "
     "lpad((range % 9000)::VARCHAR, 4, '0')"},
    {"zip", "lpad((range % 99999)::VARCHAR, 5, '0')"},
    {"city", "(['Boston','Austin','Salem','Dover'])[range % 4 + 1]"},
    {"street address", "(range % 9999) || ' Main St'"},
    {"notes",
     "CASE WHEN range % 50 = 0 THEN 'Spoke with Maria about the refill, call 617-555-' || "
     "lpad((range % 10000)::VARCHAR, 4, '0') ELSE 'Follow-up visit, patient stable and doing well' END"},
    {"comments", "CASE WHEN range % 3 = 0 THEN NULL ELSE 'ok' END"},
    {"diagnosis_code", "'E' || (range % 90 + 10) || '.' || (range % 10)"},
    {"amount", "((range % 100000) / 100.0)::VARCHAR"},
    {"quantity", "(range % 12)::VARCHAR"},
    {"insured", "CASE WHEN range % 2 = 0 THEN 'yes' ELSE 'no' END"},
    {"gender", "CASE WHEN range % 2 = 0 THEN 'F' ELSE 'M' END"},
    {"state", "(['MA','TX','OR','DE'])[range % 4 + 1]"},
    {"policy number", "'POL' || (range % 400000)"},
    {"provider", "(['Dr. Ames','Dr. Berg','Dr. Cole'])[range % 3 + 1]"},
    {"website", "CASE WHEN range % 4 = 0 THEN 'https://clinic.example/p/' || range ELSE 'n/a' END"},
    {"status", "(['open','closed','pending review'])[range % 3 + 1]"},
    {"score", "((range % 1000) / 10.0)::VARCHAR"},
    {"weight_kg", "(40 + range % 80)::VARCHAR || '.5'"},
    {"unit", "(['ICU','ER','Ward 3','Clinic'])[range % 4 + 1]"},
};

// phi against analizar on a table of five rows and `columnas` columns opened from a CSV file,
// each measured once (a run of 16,000 columns takes minutes), with the peak resident memory.
int ancha(uint64_t columnas) {
  Sesion s = exigir(abrir_motor());
  const std::string ruta = bench::escribir_csv_ancho("ancha.csv", 5, columnas, false);
  const Tabla t = exigir(abrir_archivo(s, ruta, std::nullopt));
  std::filesystem::remove(ruta);
  const double analizar = bench::segundos([&] { exigir(diagnosticar_plan(s, {t.id}, {})); });
  std::vector<Hallazgo> hallazgos;
  const double phi = bench::segundos([&] { hallazgos = exigir(detectar_phi(s, t.id)); });
  std::printf("phi, 5 rows x %llu columns: %.3f s (%zu findings); analizar without plan: %.3f s\n",
              static_cast<unsigned long long>(columnas), phi, hallazgos.size(), analizar);
  std::printf("  ratio %.2f (goal <= 3)\n", phi / analizar);
  std::printf("peak resident memory %llu KiB\n", static_cast<unsigned long long>(bench::pico_residente_kib()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--ancha") return ancha(argumento(argc, argv, 2, 16000));
  uint64_t filas = argumento(argc, argv, 1, 1000000);
  Sesion s = exigir(abrir_motor());
  std::string sel;
  std::vector<std::string> nombres;
  for (const auto& c : kColumnas) {
    sel += (sel.empty() ? "" : ", ") + std::string("(") + c.expresion + ")::VARCHAR AS " + comillas(c.nombre);
    nombres.emplace_back(c.nombre);
  }
  ejecutar(s, "CREATE TABLE t1 AS SELECT " + sel + " FROM range(" + std::to_string(filas) + ")");
  s.abiertas.push_back(Tabla{"t1", "clinic.csv", "/bench/clinic.csv", std::nullopt, nombres, filas});

  // Each is measured twice and the faster run kept, to damp the noise of a busy machine.
  double analizar = 1e9, phi = 1e9;
  std::vector<Hallazgo> hallazgos;
  for (int vuelta = 0; vuelta < 2; ++vuelta) {
    analizar = std::min(analizar, bench::segundos([&] { exigir(diagnosticar_plan(s, {"t1"}, {})); }));
    phi = std::min(phi, bench::segundos([&] { hallazgos = exigir(detectar_phi(s, "t1")); }));
  }
  std::printf("phi, %llu rows x %zu columns: %.3f s (%zu findings); analizar without plan: %.3f s\n",
              static_cast<unsigned long long>(filas), nombres.size(), phi, hallazgos.size(), analizar);
  std::printf("  ratio %.2f (goal <= 1.5)\n", phi / analizar);

  // Where the time goes, column after column: drawing a column's own sample, drawing only the
  // row ids of the sample (done once per scan), reading a column's values by those ids, and the
  // whole count query over them; the plain query with its own sample for comparison.
  const std::string ids = "__bench_phi_filas";
  for (unsigned h : {8u, 16u}) {
    double solo = bench::segundos([&] { contar_muestras_a_la_vez(s, "t1", nombres, h, [] { return true; }); });
    std::printf("  the samples alone on %u extra connections: %.3f s\n", h, solo);
  }
  if (std::getenv("HK_BENCH_SOLO_PHI")) return 0;
  const double e_muestra = bench::segundos([&] {
    for (const auto& c : nombres)
      ejecutar(s, "SELECT count(v) FROM (SELECT trim(CAST(" + comillas(c) + " AS VARCHAR)) AS v FROM t1 " +
                      "USING SAMPLE reservoir(200000 ROWS) REPEATABLE (42))");
  });
  const double e_filas = bench::segundos([&] { ejecutar(s, sql_filas_muestra_phi("t1", ids)); });
  const double e_leer = bench::segundos([&] {
    for (const auto& c : nombres)
      ejecutar(s, "SELECT count(v) FROM (SELECT trim(CAST(" + comillas(c) + " AS VARCHAR)) AS v FROM t1 " +
                      "WHERE rowid IN (SELECT fila FROM " + comillas(ids) + "))");
  });
  const double e_conteos = bench::segundos([&] {
    for (const auto& c : nombres) exigir(leer_conteos_phi(s.conexion(), sql_conteos_phi_en_filas("t1", c, ids)));
  });
  const double e_lotes = bench::segundos([&] {
    for (size_t i = 0; i < nombres.size(); i += 3) {
      std::vector<std::string> estas(nombres.begin() + static_cast<std::ptrdiff_t>(i),
                                     nombres.begin() + static_cast<std::ptrdiff_t>(std::min(nombres.size(), i + 3)));
      exigir(leer_conteos_phi_lote(s.conexion(), sql_conteos_phi_lote("t1", estas, ids), estas.size()));
    }
  });
  const double e_referencia = bench::segundos([&] {
    for (const auto& c : nombres) exigir(leer_conteos_phi(s.conexion(), sql_muestra_phi("t1", c)));
  });
  ejecutar(s, "DROP TABLE " + comillas(ids));
  std::printf(
      "  column after column: each column's own sample %.3f s; the row ids of the sample, once %.3f s; the\n"
      "  values by those ids %.3f s; the prefiltered counts over them %.3f s, in statements of three columns\n"
      "  %.3f s; the plain query %.3f s\n",
      e_muestra, e_filas, e_leer, e_conteos, e_lotes, e_referencia);
  std::printf("peak resident memory %llu KiB\n", static_cast<unsigned long long>(bench::pico_residente_kib()));
  return 0;
}
