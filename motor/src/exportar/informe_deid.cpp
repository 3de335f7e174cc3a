/*
 * Composes a plain-text account of what was done to each column of an export and saves it beside
 * the exported file. The text is built from the path, the columns, the row count and a time passed
 * in, so the same arguments give the same report; only the writing function reads the clock.
 * Writing goes through a new file that must be confirmed, and a failure at any step is reworded to
 * say that the export itself was saved.
 */
#include "exportar/informe_deid.h"

#include <array>
#include <cstdio>

#include "base/unicode.h"
#include "exportar/archivo_nuevo.h"

namespace hk {

namespace {

// The numeric value of an Accion is the index into this table, so the entries must stay in the
// order of that enum.
constexpr std::array<std::string_view, 8> kTextosAccion{
    "kept as is",
    "REMOVED",
    "masked (only the last characters visible, fewer for short values)",
    "replaced with a code (same value → same code in this export)",
    "reduced to the year",
    "reduced to the first 3 digits (000 for the 17 low-population areas)",
    "ages 90 and over shown as 90+",
    "reduced to the birth year (people aged 90 or over grouped together)",
};

std::string fecha_utc(std::chrono::system_clock::time_point ahora) {
  using namespace std::chrono;
  auto s = floor<seconds>(ahora);
  // A clock set before 1970 is reported as 1970-01-01 00:00 UTC.
  if (s.time_since_epoch().count() < 0) s = sys_seconds{};
  auto dias = floor<days>(s);
  year_month_day f(dias);
  // What is left after taking off the whole days is the time of day.
  hh_mm_ss hora(s - dias);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d UTC", static_cast<int>(f.year()),
                static_cast<unsigned>(f.month()), static_cast<unsigned>(f.day()),
                static_cast<int>(hora.hours().count()), static_cast<int>(hora.minutes().count()));
  return buf;
}

}  // namespace

std::string nombre_de_archivo(const std::string& ruta) {
  return utf8_reparar(std::filesystem::path(ruta).filename().native());
}

std::filesystem::path ruta_informe_deid(const std::string& ruta) {
  std::filesystem::path p(ruta);
  std::string nombre = p.filename().native();
  size_t punto = nombre.rfind('.');
  // Only the last extension goes: "datos.v2.csv" gives the base "datos.v2". A name whose only dot
  // leads it, such as ".csv", is kept whole.
  std::string base = punto == std::string::npos || punto == 0 ? nombre : nombre.substr(0, punto);
  return p.parent_path() / (base + " - de-identification report.txt");
}

std::string texto_informe_deid(const std::string& ruta, const std::vector<ColumnaExport>& columnas, uint64_t filas,
                               std::chrono::system_clock::time_point ahora) {
  std::string t;
  t += "Halvenkit Data · Veilstone — De-identification report\n";
  t += "File: " + nombre_de_archivo(ruta) + "\n";
  t += "Created: " + fecha_utc(ahora) + "\n";
  t += "Rows exported: " + std::to_string(filas) + "\n";
  t += "Method: HIPAA Safe Harbor (45 CFR §164.514(b)(2)), applied field by field.\n";
  t += "\n";
  t += "FIELD → ACTION\n";
  for (const auto& c : columnas) {
    t += "  ";
    t += c.origen;
    // A removed column has no name in the export, so a new name is shown only for the others, and
    // only when it differs.
    if (c.accion != Accion::remove && c.nombre != c.origen) {
      t += " (exported as “";
      t += c.nombre;
      t += "”)";
    }
    t += " → ";
    t += kTextosAccion[static_cast<size_t>(c.accion)];
    t += "\n";
  }
  t += "\n";
  t += "Note: automatic detection is an aid. The person who exported this file reviewed each field and is "
       "responsible for confirming that no identifiers remain (including inside free-text fields) before sharing "
       "it.\n";
  return t;
}

Resultado<void> escribir_informe_deid(const std::string& ruta, const std::vector<ColumnaExport>& columnas,
                                      uint64_t filas) {
  // The wording tells the user that the export exists, so the report must be written after the
  // export has succeeded.
  auto falla = [](const std::string& motivo) {
    return fallo("The file was saved, but the report couldn’t be written: " + motivo);
  };
  std::string texto = texto_informe_deid(ruta, columnas, filas, std::chrono::system_clock::now());
  auto archivo = ArchivoNuevo::crear(ruta_informe_deid(ruta));
  if (!archivo) return falla(archivo.error());
  auto e = archivo->escribir(texto);
  if (!e) return falla(e.error());
  // Returning before this step leaves an earlier report in place.
  e = archivo->confirmar();
  if (!e) return falla(e.error());
  return exito();
}

}  // namespace hk
