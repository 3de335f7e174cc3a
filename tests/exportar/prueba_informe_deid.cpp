/*
 * Pins the wording, file name and on-disk behaviour of the de-identification report that goes with
 * an export. The text is built from a path, a column list, a row count and a moment passed in, so
 * the first two tests can compare it against fixed strings. The report's path is derived from the
 * export's, and the last test writes through it in a scratch folder, once over an old report and
 * once into a folder that does not exist.
 */
#include <gtest/gtest.h>

#include "apoyo_exportar.h"
#include "exportar/informe_deid.h"

namespace hk {
namespace {

using namespace std::chrono;

TEST(InformeDeid, Lineas) {
  // The seconds are cut, not rounded: 09:05:59 is reported as 09:05.
  auto ahora = sys_days{year{2026} / 3 / 7} + hours{9} + minutes{5} + seconds{59};
  // The two names of a column are compared exactly, so a change of case (zip, Zip) or one leading
  // blank (Visit) is enough for "exported as". Notes also has a second name, but a removed column
  // never reaches the export and its line leaves that name out.
  std::vector<ColumnaExport> columnas = {
      {"Name", "Name", Accion::keep},   {"SSN", "ID", Accion::code},       {"Notes", "Other", Accion::remove},
      {"zip", "Zip", Accion::zip3},     {"DOB", "DOB", Accion::birthyear}, {"Visit", " Visit", Accion::year},
      {"Phone", "Phone", Accion::mask}, {"Age", "Age", Accion::age90},
  };
  EXPECT_EQ(texto_informe_deid("/out/visits.xlsx", columnas, 1234, ahora),
            "Halvenkit Data · Veilstone — De-identification report\n"
            "File: visits.xlsx\n"
            "Created: 2026-03-07 09:05 UTC\n"
            "Rows exported: 1234\n"
            "Method: HIPAA Safe Harbor (45 CFR §164.514(b)(2)), applied field by field.\n"
            "\n"
            "FIELD → ACTION\n"
            "  Name → kept as is\n"
            "  SSN (exported as “ID”) → replaced with a code (same value → same code in this export)\n"
            "  Notes → REMOVED\n"
            "  zip (exported as “Zip”) → reduced to the first 3 digits (000 for the 17 low-population areas)\n"
            "  DOB → reduced to the birth year (people aged 90 or over grouped together)\n"
            "  Visit (exported as “ Visit”) → reduced to the year\n"
            "  Phone → masked (only the last characters visible, fewer for short values)\n"
            "  Age → ages 90 and over shown as 90+\n"
            "\n"
            "Note: automatic detection is an aid. The person who exported this file reviewed each field and is "
            "responsible for confirming that no identifiers remain (including inside free-text fields) before "
            "sharing it.\n");
}

// Nine lines are fixed and each column adds one, hence 10 here. Thirty hours before the epoch
// would be 1969-12-30 18:00; the report shows the epoch itself instead.
TEST(InformeDeid, UnCampoDaDiezLineasYRelojAntiguo) {
  std::string t = texto_informe_deid("a.csv", {{"x", "x", Accion::keep}}, 0, system_clock::time_point{} - hours{30});
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 10);
  EXPECT_NE(t.find("Created: 1970-01-01 00:00 UTC\n"), std::string::npos);
  EXPECT_NE(t.find("Rows exported: 0\n"), std::string::npos);
}

// Only the last extension is dropped, and a leading dot does not start one, so .hidden keeps its
// whole name.
TEST(InformeDeid, NombreDelInforme) {
  EXPECT_EQ(ruta_informe_deid("/out/visits.xlsx"), "/out/visits - de-identification report.txt");
  EXPECT_EQ(ruta_informe_deid("archive.2024.csv"), "archive.2024 - de-identification report.txt");
  EXPECT_EQ(ruta_informe_deid("/o/.hidden"), "/o/.hidden - de-identification report.txt");
  EXPECT_EQ(ruta_informe_deid("/o/plain"), "/o/plain - de-identification report.txt");
  // A byte that is not valid UTF-8 becomes U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(nombre_de_archivo("/o/a\xFF.csv"), "a\xEF\xBF\xBD.csv");
}

TEST(InformeDeid, SeEscribeYSeReemplaza) {
  prueba::CarpetaTemporal dir;
  prueba::escribir_archivo(dir / "x - de-identification report.txt", "old");
  ASSERT_TRUE(escribir_informe_deid(dir / "x.csv", {{"a", "b", Accion::mask}}, 3).ok());
  std::string t = prueba::leer_todo(dir / "x - de-identification report.txt");
  EXPECT_EQ(t.substr(0, 9), "Halvenkit");
  EXPECT_NE(t.find("  a (exported as “b”) → masked"), std::string::npos);
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"x - de-identification report.txt"}));

  // The message says first that the export itself was saved, since only the report failed.
  auto r = escribir_informe_deid(dir / "nope/x.csv", {{"a", "b", Accion::mask}}, 3);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            "The file was saved, but the report couldn’t be written: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace hk
