// Helpers of the workbook reader tests: a whole sheet read into memory, and cell builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "leer/libro.h"

namespace hk::prueba {

// The visitor gets each row by reference, so a copy is kept, and its true asks for the next row. A
// failed walk marks the test as failed but still returns the rows gathered before it.
inline std::vector<hk::FilaCeldas> leer_hoja(hk::LectorLibro& lector, size_t hoja) {
  std::vector<hk::FilaCeldas> filas;
  auto r = lector.recorrer(hoja, [&](const hk::FilaCeldas& f) -> hk::Resultado<bool> {
    filas.push_back(f);
    return true;
  });
  EXPECT_TRUE(r.ok()) << r.error();
  return filas;
}

inline hk::Celda texto(std::string t) {
  hk::Celda c;
  c.tipo = hk::Celda::Tipo::texto;
  c.texto = std::move(t);
  return c;
}
inline hk::Celda entero(int64_t v) {
  hk::Celda c;
  c.tipo = hk::Celda::Tipo::entero;
  c.entero = v;
  return c;
}
inline hk::Celda numero(double v) {
  hk::Celda c;
  c.tipo = hk::Celda::Tipo::numero;
  c.numero = v;
  return c;
}
inline hk::Celda booleano(bool v) {
  hk::Celda c;
  c.tipo = hk::Celda::Tipo::booleano;
  c.booleano = v;
  return c;
}
inline hk::Celda error(hk::ErrorCelda e) {
  hk::Celda c;
  c.tipo = hk::Celda::Tipo::error;
  c.error = e;
  return c;
}
// The serial goes in numero, the same field a plain number uses; only tipo tells the two apart.
inline hk::Celda fecha(double serial, bool de_1904 = false) {
  hk::Celda c;
  c.tipo = hk::Celda::Tipo::fecha_hora;
  c.numero = serial;
  c.de_1904 = de_1904;
  return c;
}
// A duration has no tipo of its own: it is a fecha_hora cell with the duracion flag set.
inline hk::Celda duracion(double serial, bool de_1904 = false) {
  hk::Celda c = fecha(serial, de_1904);
  c.duracion = true;
  return c;
}
inline hk::Celda vacia() { return hk::Celda{}; }

// Seventeen significant digits tell any two different finite doubles apart, so equal text means
// equal value: 0.1 gives 0.10000000000000001.
inline std::string doble(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// A readable form of a cell for failure messages and comparisons.
inline std::string describir(const hk::Celda& c) {
  using T = hk::Celda::Tipo;
  // Only the fields that belong to the tipo are shown, so leftovers in the others do not make two
  // cells differ.
  switch (c.tipo) {
    case T::vacia: return "vacia";
    case T::entero: return "entero " + std::to_string(c.entero);
    case T::numero: return "numero " + doble(c.numero);
    case T::texto: return "texto '" + c.texto + "'";
    case T::booleano: return c.booleano ? "TRUE" : "FALSE";
    case T::fecha_hora:
      return std::string(c.duracion ? "duracion " : "fecha ") + doble(c.numero) + (c.de_1904 ? " 1904" : "");
    case T::texto_fecha_iso: return "iso " + c.texto;
    case T::texto_duracion_iso: return "iso-dur " + c.texto;
    case T::error: return "error " + std::to_string(static_cast<int>(c.error));
  }
  return "?";
}

// ASSERT_EQ leaves only this function, before a shorter row could be indexed past its end; the
// calling test goes on.
inline void esperar_fila(const hk::FilaCeldas& real, const std::vector<hk::Celda>& esperada, const std::string& donde) {
  ASSERT_EQ(real.size(), esperada.size()) << donde;
  for (size_t i = 0; i < real.size(); ++i)
    EXPECT_EQ(describir(real[i]), describir(esperada[i])) << donde << " cell " << i;
}

// Binary mode keeps line ends and zero bytes exactly as given.
inline void escribir_archivo(const std::string& ruta, const std::string& bytes) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string.
inline std::string leer_archivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace hk::prueba
