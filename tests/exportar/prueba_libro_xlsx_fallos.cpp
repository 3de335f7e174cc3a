// Workbooks whose bytes cannot all be written: under a file-size limit, with a full temporary
// folder, with a part cut short after the writer's row storage was complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "apoyo_exportar.h"
#include "apoyo_limite.h"
#include "exportar/informe_deid.h"
#include "exportar/libro_xlsx.h"

namespace hk {
namespace {

using prueba::en_hijo_con_limite;
using prueba::leer_todo;

std::string texto_de(const Resultado<void>& r) { return r ? "ok" : r.error(); }

class LibroXlsxFallos : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(temporal);
    prueba::escribir_archivo(dir / "old.xlsx", "precious");
  }
  // The old file is as it was, nothing was left beside it nor in the temporary folder.
  void sin_rastro() {
    EXPECT_EQ(leer_todo(dir / "old.xlsx"), "precious");
    EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"old.xlsx", "tmp"}));
    EXPECT_TRUE(std::filesystem::is_empty(temporal));
  }
  prueba::CarpetaTemporal dir;
  std::filesystem::path temporal = dir.ruta() / "tmp";
};

// Rows of text until the writer's row storage holds at least `bytes`.
Resultado<void> filas_hasta(LibroXlsx& l, lxw_worksheet* h, long bytes) {
  for (lxw_row_t f = 0;; ++f) {
    HK_PROBAR(l.texto(h, f, 0, "some text of a row"));
    HK_PROBAR(l.texto(h, f, 1, "and more"));
    std::fflush(h->optimize_tmpfile);
    if (std::ftell(h->optimize_tmpfile) >= bytes) return exito();
  }
}

TEST_F(LibroXlsxFallos, LimiteDeTamanoDuranteLasFilas) {
  auto t = en_hijo_con_limite(16384, [&] {
    return texto_de(guardar_libro_xlsx(
        dir / "old.xlsx",
        [](LibroXlsx& l) -> Resultado<void> {
          auto h = l.agregar_hoja("S");
          if (!h) return h.fallo();
          for (lxw_row_t f = 0; f < 20000; ++f) HK_PROBAR(l.texto(*h, f, 0, "a value long enough to matter"));
          return exito();
        },
        temporal));
  });
  EXPECT_EQ(t, "File too large (os error 27)");
  sin_rastro();
}

TEST_F(LibroXlsxFallos, ParteCortadaAlArmarLaHoja) {
  // The row storage fits under the limit; the sheet part assembled from it at the save does
  // not, and the writer says nothing of it.
  auto t = en_hijo_con_limite(16384, [&] {
    return texto_de(guardar_libro_xlsx(
        dir / "old.xlsx",
        [](LibroXlsx& l) -> Resultado<void> {
          auto h = l.agregar_hoja("S");
          if (!h) return h.fallo();
          return filas_hasta(l, *h, 16384 - 200);
        },
        temporal));
  });
  EXPECT_EQ(t, "The workbook could not be written completely (a write failed).");
  sin_rastro();
}

TEST_F(LibroXlsxFallos, CarpetaTemporalLlena) {
  // Every write to the row storage fails as on a full disk from some row on.
  auto r = guardar_libro_xlsx(
      dir / "old.xlsx",
      [](LibroXlsx& l) -> Resultado<void> {
        auto h = l.agregar_hoja("S");
        if (!h) return h.fallo();
        HK_PROBAR(filas_hasta(l, *h, 1000));
        int lleno = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (lleno < 0 || ::dup2(lleno, ::fileno((*h)->optimize_tmpfile)) < 0) return fallo("no /dev/full");
        ::close(lleno);
        for (lxw_row_t f = 1000; f < 3000; ++f) HK_PROBAR(l.texto(*h, f, 0, "more"));
        return exito();
      },
      temporal);
  EXPECT_EQ(texto_de(r), "No space left on device (os error 28)");
  sin_rastro();
}

TEST_F(LibroXlsxFallos, SinLimiteSeGuarda) {
  auto t = en_hijo_con_limite(RLIM_INFINITY, [&] {
    return texto_de(guardar_libro_xlsx(
        dir / "old.xlsx",
        [](LibroXlsx& l) -> Resultado<void> {
          auto h = l.agregar_hoja("S");
          if (!h) return h.fallo();
          return filas_hasta(l, *h, 16384 - 200);
        },
        temporal));
  });
  EXPECT_EQ(t, "ok");
  EXPECT_EQ(leer_todo(dir / "old.xlsx").substr(0, 2), "PK");
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"old.xlsx", "tmp"}));
  EXPECT_TRUE(std::filesystem::is_empty(temporal));
}

TEST_F(LibroXlsxFallos, CeldasVaciasYConFormatoSeCuentanComoElEscritor) {
  auto r = guardar_libro_xlsx(
      dir / "old.xlsx",
      [](LibroXlsx& l) -> Resultado<void> {
        auto h = l.agregar_hoja("S");
        if (!h) return h.fallo();
        auto f = l.agregar_formato();
        if (!f) return f.fallo();
        format_set_bold(*f);
        HK_PROBAR(l.texto(*h, 0, 0, ""));      // no cell
        HK_PROBAR(l.texto(*h, 1, 0, "", *f));  // a blank cell with its format
        HK_PROBAR(l.texto(*h, 1, 1, "x"));
        HK_PROBAR(l.numero(*h, 3, 2, 2.5));
        return exito();
      },
      temporal);
  EXPECT_EQ(texto_de(r), "ok");
  EXPECT_EQ(leer_todo(dir / "old.xlsx").substr(0, 2), "PK");
  EXPECT_TRUE(std::filesystem::is_empty(temporal));
}

TEST_F(LibroXlsxFallos, InformeBajoLimiteDeTamano) {
  prueba::escribir_archivo((dir.ruta() / "old - de-identification report.txt").string(), "old report");
  auto t = en_hijo_con_limite(200, [&] {
    auto r = escribir_informe_deid(dir / "old.xlsx", {{"SSN", "ID", Accion::mask}}, 3);
    return r ? "ok" : r.error();
  });
  EXPECT_EQ(t, "The file was saved, but the report couldn\u2019t be written: File too large (os error 27)");
  EXPECT_EQ(leer_todo(dir.ruta() / "old - de-identification report.txt"), "old report");
  EXPECT_EQ(dir.nombres(), (std::vector<std::string>{"old - de-identification report.txt", "old.xlsx", "tmp"}));
}

// The whole command, as a user runs it: an export of 20,000 rows over an existing workbook.
TEST_F(LibroXlsxFallos, ExportarBajoLimiteDeTamano) {
  std::string csv = "id,name\n";
  for (int i = 0; i < 20000; ++i) csv += std::to_string(i) + ",name number " + std::to_string(i) + "\n";
  prueba::escribir_archivo(dir / "datos.csv", csv);
  auto entrada = dir / "entrada.jsonl";
  prueba::escribir_archivo(entrada, "{\"cmd\":\"abrir\",\"args\":{\"ruta\":\"" + (dir / "datos.csv") +
                                        "\"}}\n{\"cmd\":\"exportar\",\"args\":{\"ruta\":\"" + (dir / "old.xlsx") +
                                        "\",\"origen\":\"t1\",\"columnas\":null}}\n");
  std::string orden = "cd '" + dir.ruta().string() + "' && ulimit -f 16 && trap '' XFSZ && XDG_CONFIG_HOME='" +
                      dir.ruta().string() + "' TMPDIR='" + temporal.string() + "' '" + std::string(HK_CMD) + "' < '" +
                      entrada + "'";
  auto [estado, salida] = prueba::ejecutar_orden(orden);
  ASSERT_NE(estado, -1);
  auto segunda = salida.substr(salida.find('\n') + 1);
  EXPECT_EQ(segunda, "{\"error\":\"File too large (os error 27)\"}\n") << salida;
  EXPECT_EQ(leer_todo(dir / "old.xlsx"), "precious");
  EXPECT_TRUE(std::filesystem::is_empty(temporal));
  auto nombres = dir.nombres();
  EXPECT_EQ(std::count_if(nombres.begin(), nombres.end(), [](const std::string& x) { return x[0] == '.'; }), 0);
}

}  // namespace
}  // namespace hk
