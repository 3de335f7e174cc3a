// The CSV field rule of exports: the formula guard, quoting, the header line and the lines of
// a cursor's rows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/motor_sql.h"
#include "base/resultado.h"

namespace hk {

// One field ready to be written: the formula guard (when on), then the quotes when the text
// holds the separator, a double quote, LF or CR. The empty text stays the empty field.
std::string campo_csv(char32_t separador, bool proteger_formulas, std::string_view texto);

// The field rule for one separator, set up once for a whole export.
class ReglaCampoCsv {
 public:
  ReglaCampoCsv(char32_t separador, bool proteger_formulas);
  const std::string& separador() const { return sep_; }
  // Appends the field of `texto`; invalid UTF-8 is replaced first.
  void agregar(std::string& destino, std::string_view texto) const;

 private:
  void agregar_valido(std::string& destino, std::string_view texto, bool comillas) const;
  std::string sep_;
  bool proteger_;
  // Per byte, as flags: 1 forces quotes, 2 may start the separator, 4 is not ASCII.
  std::array<uint8_t, 256> clase_{};
};

// The header line: every name through the field rule, then LF.
void agregar_encabezado_csv(std::string& destino, const ReglaCampoCsv& regla, const std::vector<std::string>& nombres);

// Appends one line per remaining row of the cursor to `bufer` (a NULL cell is the empty
// field); whenever `bufer` holds `umbral` bytes or more, `volcar` is called, which usually
// empties it. A reading failure gives the database's message; a failure of `volcar` ends it.
Resultado<void> agregar_filas_csv(Cursor& c, const ReglaCampoCsv& regla, std::string& bufer, size_t umbral,
                                  const std::function<Resultado<void>()>& volcar);

}  // namespace hk
