/*
 * Writes a CSV export through one buffer into a new file that takes the target's place only when
 * confirmed. The byte-order mark and header come first, then the rows, either from a single cursor
 * or from several range readers when the table can be split. A failure on the way returns before
 * the confirmation, so the target is not replaced.
 */
#include "exportar/escritor_csv.h"

#include "base/motor_sql.h"
#include "exportar/archivo_nuevo.h"

namespace hk {

namespace {

constexpr size_t kBufer = 8192;

}  // namespace

Resultado<void> escribir_csv(const Sesion& s, const FuenteExport& fuente, const std::string& ruta,
                             const OpcionesCsv& opciones, const RepartoCsv& reparto) {
  const ReglaCampoCsv regla(opciones.separador, opciones.proteger_formulas);
  auto archivo = ArchivoNuevo::crear(ruta);
  if (!archivo) return fallo("Can't save the file: " + archivo.error());

  std::string bufer;
  bufer.reserve(kBufer * 2);
  auto volcar = [&]() -> Resultado<void> {
    HK_PROBAR(archivo->escribir(bufer));
    bufer.clear();
    return exito();
  };
  if (opciones.bom) bufer += "\xEF\xBB\xBF";

  const std::optional<uint64_t> fin = fin_de_tramos(s, fuente, reparto);
  {
    // Split in ranges, this query only names the columns; its cursor is gone before the
    // session's connection reads a range.
    ConsultaExport consulta = fuente.interna();
    consulta.texto = "SELECT * FROM " + consulta.texto + (fin ? " LIMIT 0" : "");
    auto filas = abrir_consulta(s, consulta);
    if (!filas) return filas.fallo();
    if (opciones.encabezado) agregar_encabezado_csv(bufer, regla, engine_column_names(filas->cursor));
    if (!fin) HK_PROBAR(agregar_filas_csv(filas->cursor, regla, bufer, kBufer, volcar));
  }
  // The range readers write to the file from buffers of their own, so the header must be there
  // first. On the single path this writes the last rows, left below the threshold.
  HK_PROBAR(volcar());
  if (fin) HK_PROBAR(escribir_tramos(s, fuente, regla, *fin, reparto, *archivo));
  auto listo = archivo->confirmar();
  if (!listo) return fallo("Can't save the file: " + listo.error());
  return exito();
}

}  // namespace hk
