// What the workbook loader asks of a spreadsheet reader: sheet names in workbook order and a
// sheet's used range as rows of typed cells, streamed so that no sheet is held whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/resultado.h"

namespace hk {

// The eight error values a cell can hold.
enum class ErrorCelda : uint8_t { div0, na, nombre, nulo, num, ref, valor, datos };

struct Celda {
  enum class Tipo : uint8_t {
    vacia,
    entero,              // `entero`
    numero,              // `numero`
    texto,               // `texto`
    booleano,            // `booleano`
    fecha_hora,          // `numero` is the serial; `duracion`, `de_1904`
    texto_fecha_iso,     // `texto`
    texto_duracion_iso,  // `texto`
    error,               // `error`
  };
  Tipo tipo = Tipo::vacia;
  bool booleano = false;
  bool duracion = false;
  bool de_1904 = false;
  ErrorCelda error = ErrorCelda::na;
  int64_t entero = 0;
  double numero = 0;
  std::string texto;
};

// Whether a cell is written from its text (its text means nothing for the other kinds).
inline bool escrita_de_su_texto(const Celda& c) {
  return c.tipo == Celda::Tipo::texto || c.tipo == Celda::Tipo::texto_fecha_iso ||
         c.tipo == Celda::Tipo::texto_duracion_iso;
}

// Copies `o` into `c`, its text only when `o` is written from it (`c` keeps its own otherwise).
inline void copiar_celda(const Celda& o, Celda& c) {
  c.tipo = o.tipo;
  c.booleano = o.booleano;
  c.duracion = o.duracion;
  c.de_1904 = o.de_1904;
  c.error = o.error;
  c.entero = o.entero;
  c.numero = o.numero;
  if (escrita_de_su_texto(o)) c.texto.assign(o.texto);
}

using FilaCeldas = std::vector<Celda>;

enum class FormatoLibro { xls, xlsx, xlsb, ods };

// The size of a sheet's used range: the rectangle from the first to the last cell holding a
// value. `filas` is 0 when the sheet has no such cell.
struct RangoHoja {
  uint64_t filas = 0;
  uint64_t columnas = 0;
};

// Called for each row of a used range; answers false to stop the walk early.
using VisitaFila = std::function<Resultado<bool>(const FilaCeldas&)>;
// Called with the number of consecutive blank rows (no cell holds a value) at this point of
// the range; answers false to stop the walk early.
using VisitaBlancas = std::function<Resultado<bool>(uint64_t)>;

class PresupuestoCarga;

class LectorLibro {
 public:
  virtual ~LectorLibro() = default;
  // The allowance of the load the rows go to: text the reader copies ahead of handing its rows
  // on is counted against it as it is copied (nullptr: not counted).
  void contar_en(PresupuestoCarga* p) { presupuesto_ = p; }
  // Sheet names in workbook order.
  virtual const std::vector<std::string>& hojas() const = 0;
  // The used range of the sheet at this index of hojas().
  virtual Resultado<RangoHoja> rango(size_t hoja) = 0;
  // Every row of the used range from top to bottom, blank rows included, each with exactly
  // the range's number of cells.
  virtual Resultado<void> recorrer(size_t hoja, const VisitaFila& visita) = 0;
  // The same walk, except that a reader may hand a run of blank rows to `blancas` as one
  // count instead of building each of them, so that a sheet with a stray far cell costs
  // nothing for the gap. By default every row goes to `visita`.
  virtual Resultado<void> recorrer_filas(size_t hoja, const VisitaFila& visita, const VisitaBlancas& blancas) {
    (void)blancas;
    return recorrer(hoja, visita);
  }

  // Reading a sheet in one pass instead of measuring it first. rango_previsto guesses the used
  // range from the sheet's first rows (nothing when the reader makes no guess, or has measured
  // the sheet already); recorrer_previsto then walks the rows as recorrer_filas would under
  // that guess while it measures the whole sheet. It answers true only when the sheet proved
  // to be exactly as guessed and was read without any fault, so that the rows handed on are the
  // ones recorrer_filas gives; on false they are to be thrown away, and the sheet read the
  // measured way (which gives every failure its own text).
  virtual std::optional<RangoHoja> rango_previsto(size_t hoja) {
    (void)hoja;
    return std::nullopt;
  }
  virtual bool recorrer_previsto(size_t hoja, const VisitaFila& visita, const VisitaBlancas& blancas) {
    (void)hoja;
    (void)visita;
    (void)blancas;
    return false;
  }

 protected:
  PresupuestoCarga* presupuesto_ = nullptr;
};

// Opens a workbook in the given format; failures are the reader's message.
Resultado<std::unique_ptr<LectorLibro>> abrir_libro(const std::string& ruta, FormatoLibro formato);

// Opening an ods workbook in the same pass that reads one of its sheets (opening measures the
// whole content either way). prever_hoja_ods guesses from its first rows the used range of the
// first sheet, or of the first one named `hoja` (nothing when it finds none with a value).
// abrir_ods_leyendo opens the workbook exactly as abrir_ods does, failures alike, and on the way
// hands the rows of that sheet on as recorrer_filas would; `leida` is true only when the sheet
// proved to be as guessed and every row was handed on without a fault. Otherwise the rows given
// are to be thrown away.
struct PrevisionOds {
  size_t hoja = 0;
  uint64_t fila0 = 0, col0 = 0, col1 = 0;  // from 1
};
std::optional<PrevisionOds> prever_hoja_ods(const std::string& ruta, const std::optional<std::string>& hoja);
Resultado<std::unique_ptr<LectorLibro>> abrir_ods_leyendo(const std::string& ruta, const PrevisionOds& prevision,
                                                          const VisitaFila& visita, const VisitaBlancas& blancas,
                                                          bool& leida);

// One opener per format (the Office Open XML one serves xlsx and xlsm).
Resultado<std::unique_ptr<LectorLibro>> abrir_xlsx(const std::string& ruta);
Resultado<std::unique_ptr<LectorLibro>> abrir_xlsb(const std::string& ruta);
Resultado<std::unique_ptr<LectorLibro>> abrir_xls(const std::string& ruta);
Resultado<std::unique_ptr<LectorLibro>> abrir_ods(const std::string& ruta);

}  // namespace hk
