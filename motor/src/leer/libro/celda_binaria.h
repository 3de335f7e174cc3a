// Pieces shared by the two binary workbook readers (xls and xlsb): little-endian fields,
// UTF-16 text, error codes, RK numbers and the cell a number becomes under its format.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "leer/libro.h"
#include "leer/libro/formato_numero.h"

namespace hk::binario {

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline double le_double(const uint8_t* p) {
  uint64_t bits = static_cast<uint64_t>(le32(p)) | (static_cast<uint64_t>(le32(p + 4)) << 32);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Many texts kept end to end in one buffer: the shared strings of a workbook.
class TablaTextos {
 public:
  // The next text is appended to this buffer and closed with cerrar().
  std::string& datos() { return datos_; }
  void cerrar() { fines_.push_back(datos_.size()); }
  size_t size() const { return fines_.size(); }
  std::string_view operator[](size_t i) const {
    size_t inicio = i == 0 ? 0 : fines_[i - 1];
    return std::string_view(datos_).substr(inicio, fines_[i] - inicio);
  }

 private:
  std::string datos_;
  std::vector<size_t> fines_;
};

// Appends `unidades` UTF-16LE code units as UTF-8; a lone surrogate becomes U+FFFD.
void anexar_utf16le(std::string& destino, const uint8_t* p, size_t unidades);
// Appends bytes that are the low halves of UTF-16 code units (U+0000 to U+00FF) as UTF-8.
void anexar_latin1(std::string& destino, const uint8_t* p, size_t n);

// The error value of a cell error code (0x00 #NULL!, 0x07 #DIV/0!, 0x0F #VALUE!, 0x17 #REF!,
// 0x1D #NAME?, 0x24 #NUM!, 0x2A #N/A, 0x2B data being fetched); any other code is #VALUE!.
ErrorCelda error_de_codigo(uint8_t codigo);

// An RK number: 30 bits of an integer or of the top of a double, optionally divided by 100.
struct NumeroRk {
  bool entero;  // true: `valor_entero` holds it exactly
  int64_t valor_entero;
  double valor;
};
NumeroRk decodificar_rk(uint32_t rk);

// The cell of a number shown with a format of this class.
Celda celda_de_numero(double v, ClaseFormato clase, bool de_1904);
Celda celda_de_entero(int64_t v, ClaseFormato clase, bool de_1904);
Celda celda_de_rk(uint32_t rk, ClaseFormato clase, bool de_1904);
Celda celda_de_error(uint8_t codigo);
Celda celda_de_booleano(bool v);

// The class of each cell format from its number format: a format the workbook defines by
// its code, otherwise a built-in one by its number.
std::vector<ClaseFormato> clases_de_formatos(const std::map<uint16_t, ClaseFormato>& definidos,
                                             const std::vector<uint16_t>& formato_de_celda);

}  // namespace hk::binario
