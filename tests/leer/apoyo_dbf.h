// Hand-made dBASE tables for the loader's tests: exact bytes, written to a scratch folder.
#pragma once

#include <unistd.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "base/sql_texto.h"
#include "leer/dbase/leer_dbf.h"

namespace hk::prueba {

struct CampoDbf {
  std::string nombre;
  char tipo;
  uint8_t largo;
  uint8_t decimales = 0;
};

// A record: the deletion flag, then each field's bytes; texts are padded with blanks to the
// field's length (numbers on the left, everything else on the right) and cut to it.
struct RegistroDbf {
  std::vector<std::string> valores;
  bool borrado = false;
};

inline std::string le16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
inline std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
inline std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
          static_cast<char>(v & 0xFF)};
}
inline std::string le64(uint64_t v) { return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32)); }

struct OpcionesDbf {
  uint8_t version = 0x03;
  uint8_t controlador = 0x03;  // windows-1252
  // Overrides of the header's own numbers (0: the true value).
  uint32_t registros = 0;
  uint32_t largo_cabecera = 0;
  uint32_t largo_registro = 0;
};

inline std::string bytes_dbf(const std::vector<CampoDbf>& campos, const std::vector<RegistroDbf>& registros,
                             const OpcionesDbf& o = {}) {
  uint32_t largo_registro = 1;
  for (const auto& c : campos) largo_registro += c.largo;
  const auto largo_cabecera = static_cast<uint32_t>(32 + 32 * campos.size() + 1);
  std::string s;
  s += static_cast<char>(o.version);
  s += std::string("\x7C\x01\x05", 3);
  s += le32(o.registros ? o.registros : static_cast<uint32_t>(registros.size()));
  s += le16(o.largo_cabecera ? o.largo_cabecera : largo_cabecera);
  s += le16(o.largo_registro ? o.largo_registro : largo_registro);
  s += std::string(17, '\0');
  s += static_cast<char>(o.controlador);
  s += std::string(2, '\0');
  for (const auto& c : campos) {
    std::string d = c.nombre.substr(0, 10);
    d.resize(11, '\0');
    d += c.tipo;
    d += std::string(4, '\0');
    d += static_cast<char>(c.largo);
    d += static_cast<char>(c.decimales);
    d.resize(32, '\0');
    s += d;
  }
  s += '\x0D';
  for (const auto& r : registros) {
    s += r.borrado ? '*' : ' ';
    for (size_t i = 0; i < campos.size(); ++i) {
      std::string v = i < r.valores.size() ? r.valores[i] : std::string();
      const size_t n = campos[i].largo;
      if (v.size() > n) v.resize(n);
      if (campos[i].tipo == 'N' || campos[i].tipo == 'F')
        v.insert(0, n - v.size(), ' ');
      else
        v.resize(n, ' ');
      s += v;
    }
  }
  s += '\x1A';
  return s;
}

using Filas = std::vector<std::vector<std::optional<std::string>>>;

// Every row of a table, in the order it was loaded.
inline Filas filas_de(Sesion& s, const std::string& tabla) {
  Filas filas;
  auto st = engine_prepare(s.conexion(), "SELECT * FROM " + comillas(tabla) + " ORDER BY rowid");
  if (!st) throw std::runtime_error(st.error());
  auto c = engine_query(*st);
  if (!c) throw std::runtime_error(c.error());
  while (true) {
    auto hay = engine_rows_next(*c);
    if (!hay) throw std::runtime_error(hay.error());
    if (!*hay) break;
    std::vector<std::optional<std::string>> fila;
    for (uint64_t i = 0; i < c->columnas(); ++i) fila.push_back(texto_de_celda(*c, i));
    filas.push_back(std::move(fila));
  }
  return filas;
}

inline bool existe_tabla(Sesion& s, const std::string& tabla) {
  auto n = engine_query_row_i64(s.conexion(),
                                "SELECT count(*) FROM duckdb_tables() WHERE table_name = " + literal_sql(tabla));
  return n.ok() && *n > 0;
}

// Writes the table to a scratch folder and loads it as "t1".
inline Resultado<std::vector<std::string>> cargar_bytes(Sesion& s, const CarpetaTemporal& carpeta,
                                                        const std::string& bytes, const std::string& nombre = "t.dbf") {
  return leer_dbf(s.conexion(), "t1", carpeta.escribir(nombre, bytes));
}

}  // namespace hk::prueba
