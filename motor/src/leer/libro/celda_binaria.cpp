/*
 * Turns raw fields of binary workbooks into UTF-8 text and typed cells. RK numbers are decoded
 * first and then take the same path as other numbers, where the format class decides between a
 * plain number and a date or duration; clases_de_formatos works out that class for each cell
 * format.
 */
#include "leer/libro/celda_binaria.h"

#include "base/unicode.h"
#include "base/utf16.h"

namespace hk::binario {

void anexar_utf16le(std::string& destino, const uint8_t* p, size_t unidades) {
  anexar_utf16(destino, unidades, [p](size_t i) { return static_cast<char32_t>(le16(p + 2 * i)); });
}

void anexar_latin1(std::string& destino, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] < 0x80) {
      destino.push_back(static_cast<char>(p[i]));
    } else {
      // Values up to 0xFF need at most two bytes: 0xE9 becomes 0xC3 0xA9.
      destino.push_back(static_cast<char>(0xC0 | (p[i] >> 6)));
      destino.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
    }
  }
}

ErrorCelda error_de_codigo(uint8_t codigo) {
  switch (codigo) {
    case 0x00: return ErrorCelda::nulo;
    case 0x07: return ErrorCelda::div0;
    case 0x0F: return ErrorCelda::valor;
    case 0x17: return ErrorCelda::ref;
    case 0x1D: return ErrorCelda::nombre;
    case 0x24: return ErrorCelda::num;
    case 0x2A: return ErrorCelda::na;
    case 0x2B: return ErrorCelda::datos;
    default: return ErrorCelda::valor;
  }
}

NumeroRk decodificar_rk(uint32_t rk) {
  bool por_cien = (rk & 1) != 0;
  NumeroRk n{};
  // Bit 1 chooses integer or double, and bit 0 asks for the division by 100. Clearing both before
  // dividing by 4 makes the division exact and keeps the sign: 0xFFFFFFFA gives -2.
  if (rk & 2) {
    // Signed 30-bit integer in the top bits.
    int64_t v = static_cast<int32_t>(rk & 0xFFFFFFFCu) / 4;
    // A divided integer is always handed on as a double, even when it comes out whole: 403 holds
    // 100 and gives 1.0.
    if (por_cien) {
      n.entero = false;
      n.valor = static_cast<double>(v) / 100.0;
    } else {
      n.entero = true;
      n.valor_entero = v;
      n.valor = static_cast<double>(v);
    }
    return n;
  }
  // The 30 bits become the top of the double and the rest are zero: 0x3FF00000 is 1.0, and
  // 0x3FF00001 is 0.01.
  uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  n.entero = false;
  n.valor = por_cien ? v / 100.0 : v;
  return n;
}

namespace {

Celda fecha(double v, ClaseFormato clase, bool de_1904) {
  Celda c;
  c.tipo = Celda::Tipo::fecha_hora;
  c.numero = v;
  c.duracion = clase == ClaseFormato::duracion;
  c.de_1904 = de_1904;
  return c;
}

}  // namespace

Celda celda_de_numero(double v, ClaseFormato clase, bool de_1904) {
  // Any class other than `numero` makes a date cell, with `v` as its serial.
  if (clase != ClaseFormato::numero) return fecha(v, clase, de_1904);
  Celda c;
  c.tipo = Celda::Tipo::numero;
  c.numero = v;
  return c;
}

Celda celda_de_entero(int64_t v, ClaseFormato clase, bool de_1904) {
  // A date cell carries its serial in `numero`, so the integer is converted to double.
  if (clase != ClaseFormato::numero) return fecha(static_cast<double>(v), clase, de_1904);
  Celda c;
  c.tipo = Celda::Tipo::entero;
  c.entero = v;
  return c;
}

Celda celda_de_rk(uint32_t rk, ClaseFormato clase, bool de_1904) {
  NumeroRk n = decodificar_rk(rk);
  return n.entero ? celda_de_entero(n.valor_entero, clase, de_1904) : celda_de_numero(n.valor, clase, de_1904);
}

Celda celda_de_error(uint8_t codigo) {
  Celda c;
  c.tipo = Celda::Tipo::error;
  c.error = error_de_codigo(codigo);
  return c;
}

Celda celda_de_booleano(bool v) {
  Celda c;
  c.tipo = Celda::Tipo::booleano;
  c.booleano = v;
  return c;
}

std::vector<ClaseFormato> clases_de_formatos(const std::map<uint16_t, ClaseFormato>& definidos,
                                             const std::vector<uint16_t>& formato_de_celda) {
  std::vector<ClaseFormato> r;
  r.reserve(formato_de_celda.size());
  for (uint16_t id : formato_de_celda) {
    // A definition in the workbook wins over the built-in meaning of the same number. The result
    // keeps the input's order and length, so a cell format's index serves for both.
    auto it = definidos.find(id);
    r.push_back(it != definidos.end() ? it->second : clasificar_formato_id(id));
  }
  return r;
}

}  // namespace hk::binario
