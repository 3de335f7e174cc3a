// The parts of an Office Open XML workbook that surround its sheets: the sheet list, the
// date system, the number formats of the cell styles and the shared strings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"
#include "leer/libro/formato_numero.h"
#include "leer/libro/zip_xml.h"

namespace hk {

// Caps on the inflated size of the parts.
inline constexpr uint64_t kLimiteParteMenor = 64ull << 20;
inline constexpr uint64_t kLimiteCadenas = 1ull << 30;
inline constexpr uint64_t kLimiteHoja = 8ull << 30;

struct HojaXlsx {
  std::string nombre;
  std::string parte;  // the sheet's entry in the package; empty when the workbook names none
};

struct EstructuraXlsx {
  std::vector<HojaXlsx> hojas;
  bool de_1904 = false;
  std::string parte_estilos;  // empty when there is none
  std::string parte_cadenas;
};

// The shared strings, all in one buffer.
class CadenasCompartidas {
 public:
  size_t size() const { return inicios_.empty() ? 0 : inicios_.size() - 1; }
  bool operator==(const CadenasCompartidas&) const = default;
  std::string_view operator[](size_t i) const {
    return std::string_view(datos_).substr(inicios_[i], inicios_[i + 1] - inicios_[i]);
  }

 private:
  friend class LectorCadenas;
  std::string datos_;
  std::vector<uint64_t> inicios_;
};

// Turns the escapes "_xHHHH_" of Office Open XML texts into their characters, in place.
void descifrar_escapes(std::string& texto, size_t desde = 0);

Resultado<EstructuraXlsx> leer_estructura_xlsx(const ArchivoZip& zip);

// The class of the number format of each cell style, by style index.
Resultado<std::vector<ClaseFormato>> leer_estilos_xlsx(const ArchivoZip& zip, const std::string& parte);

// The shared strings. They are read first by the fast XML reader; where it fails or meets
// anything it might read otherwise than the general parser, the part is read again by the general
// parser, whose answer (failure texts included) stands. `solo_general` skips the fast reader.
Resultado<CadenasCompartidas> leer_cadenas_xlsx(const ArchivoZip& zip, const std::string& parte,
                                                bool solo_general = false);

}  // namespace hk
