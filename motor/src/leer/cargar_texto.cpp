#include "leer/cargar_texto.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "leer/archivo_temporal.h"
#include "leer/codificacion.h"
#include "leer/motor_sql.h"
#include "leer/sql_texto.h"

namespace hk {

namespace {

constexpr size_t kTamSondeo = 65536;
constexpr size_t kTamBloque = 1 << 20;

struct CerrarArchivo {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Archivo = std::unique_ptr<std::FILE, CerrarArchivo>;

Resultado<Archivo> abrir_lectura(const std::string& ruta) {
  std::FILE* f = std::fopen(ruta.c_str(), "rb");
  if (!f) return fallo(error_so(errno));
  return Archivo(f);
}

bool contiene(std::string_view texto, std::string_view palabra) { return texto.find(palabra) != std::string_view::npos; }

// True when, after a byte-order mark, the bytes are only NUL, tab, line feed, carriage return
// and blank.
bool solo_blancos(std::string_view b) {
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
    b.remove_prefix(3);
  } else if (b.size() >= 2 && (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF")) {
    b.remove_prefix(2);
  }
  for (char c : b)
    if (c != 0 && c != '\t' && c != '\n' && c != '\r' && c != ' ') return false;
  return true;
}

// UTF-16 by its byte-order mark, or by the zero bytes of mostly-ASCII text.
std::optional<Codificacion> detectar_utf16(std::string_view b) {
  size_t n = b.size();
  if (n >= 2 && b.substr(0, 2) == "\xFF\xFE") return Codificacion::utf16le;
  if (n >= 2 && b.substr(0, 2) == "\xFE\xFF") return Codificacion::utf16be;
  if (n < 8) return std::nullopt;
  size_t p = n / 2, e = 0, o = 0;
  for (size_t i = 0; i < p; ++i) {
    if (b[2 * i] == 0) ++e;
    if (b[2 * i + 1] == 0) ++o;
  }
  if (20 * e <= p && 7 * p <= 10 * o) return Codificacion::utf16le;
  if (7 * p <= 10 * e && 20 * o <= p) return Codificacion::utf16be;
  return std::nullopt;
}

// Streams the whole file through the decoder into a new temporary UTF-8 copy, skipping
// `saltar` leading bytes. Answers the copy and whether anything but blanks was decoded.
Resultado<std::pair<ArchivoTemporal, bool>> copia_utf8(const std::string& ruta, Codificacion cod, size_t saltar) {
  auto f = abrir_lectura(ruta);
  if (!f) return f.fallo();
  auto tmp = ArchivoTemporal::crear();
  if (!tmp) return tmp.fallo();
  Decodificador dec(cod);
  std::string bloque(kTamBloque, '\0'), salida;
  salida.reserve(kTamBloque * 3 + 8);
  for (;;) {
    size_t n = std::fread(bloque.data(), 1, bloque.size(), f->get());
    if (n == 0) {
      if (std::ferror(f->get())) return fallo(error_so(errno ? errno : EIO));
      break;
    }
    std::string_view trozo(bloque.data(), n);
    if (saltar) {
      size_t s = std::min(saltar, trozo.size());
      trozo.remove_prefix(s);
      saltar -= s;
    }
    salida.clear();
    dec.decodificar(trozo, salida);
    HK_PROBAR(tmp->escribir(salida));
  }
  salida.clear();
  dec.terminar(salida);
  HK_PROBAR(tmp->escribir(salida));
  HK_PROBAR(tmp->cerrar());
  return std::pair<ArchivoTemporal, bool>(std::move(*tmp), dec.vio_contenido());
}

// How many leading bytes are a byte-order mark to drop.
size_t marca_a_saltar(std::string_view sondeo, Codificacion cod) {
  if (cod == Codificacion::utf16le && sondeo.substr(0, 2) == "\xFF\xFE") return 2;
  if (cod == Codificacion::utf16be && sondeo.substr(0, 2) == "\xFE\xFF") return 2;
  if (cod == Codificacion::windows1252 && sondeo.substr(0, 3) == "\xEF\xBB\xBF") return 3;
  return 0;
}

Resultado<std::vector<std::string>> cargar_copia(duckdb_connection con, std::string_view id, const ArchivoTemporal& t) {
  HK_PROBAR(leer_csv(con, id, t.ruta_texto()));
  return columnas_tabla(con, id);
}

}  // namespace

std::string sql_leer_csv(std::string_view id, std::string_view ruta, std::string_view codificacion,
                         std::string_view extra) {
  // read_csv takes its path as a glob pattern: bracket every pattern character so that the
  // named file, and only it, is read.
  std::string literal;
  for (char c : ruta) {
    if (c == '[') literal += "[[]";
    else if (c == '*') literal += "[*]";
    else if (c == '?') literal += "[?]";
    else literal += c;
  }
  return "CREATE TABLE " + comillas(id) + " AS SELECT * FROM read_csv(" + literal_sql(literal) +
         ", all_varchar = true, header = true, encoding = '" + std::string(codificacion) +
         "', null_padding = true" + std::string(extra) + ")";
}

Resultado<void> leer_csv(duckdb_connection con, std::string_view id, std::string_view ruta) {
  auto r = engine_execute_batch(con, sql_leer_csv(id, ruta, "utf-8", ""));
  if (r) return r;
  const std::string& t = r.error();
  if (contiene(t, "parallel") || contiene(t, "quoted new line") || contiene(t, "null_padding"))
    return engine_execute_batch(con, sql_leer_csv(id, ruta, "utf-8", ", parallel = false"));
  return r;
}

Resultado<std::vector<std::string>> columnas_tabla(duckdb_connection con, std::string_view id) {
  auto st = engine_prepare(con,
                           "SELECT column_name FROM information_schema.columns WHERE table_name = ? "
                           "ORDER BY ordinal_position");
  if (!st) return st.fallo();
  HK_PROBAR(engine_bind_text_first(*st, id));
  auto c = engine_statement_execute(*st);
  if (!c) return c.fallo();
  std::vector<std::string> nombres;
  for (;;) {
    auto hay = engine_rows_next(*c);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    auto n = engine_row_get_text_first(*c);
    if (!n) return n.fallo();
    nombres.push_back(std::move(*n));
  }
  return nombres;
}

Resultado<std::vector<std::string>> cargar_texto(duckdb_connection con, std::string_view id, const std::string& ruta) {
  std::string sondeo(kTamSondeo, '\0');
  {
    auto f = abrir_lectura(ruta);
    if (!f) return f.fallo();
    size_t n = std::fread(sondeo.data(), 1, sondeo.size(), f->get());
    if (n < sondeo.size() && std::ferror(f->get())) return fallo(error_so(errno ? errno : EIO));
    sondeo.resize(n);
  }
  std::error_code ec;
  auto tam = std::filesystem::file_size(ruta, ec);
  bool entero = ec || tam <= sondeo.size();
  if (entero && solo_blancos(sondeo)) return fallo("The file is empty.");

  if (auto u16 = detectar_utf16(sondeo)) {
    auto copia = copia_utf8(ruta, *u16, marca_a_saltar(sondeo, *u16));
    if (!copia) return copia.fallo();
    if (!copia->second) return fallo("The file is empty.");
    return cargar_copia(con, id, copia->first);
  }

  auto r = leer_csv(con, id, ruta);
  if (r) return columnas_tabla(con, id);
  const std::string& t = r.error();
  if (!(contiene(t, "unicode") || contiene(t, "UTF") || contiene(t, "encoding"))) return r.fallo();
  // Not UTF-8: read it as windows-1252. A UTF-8 byte-order mark in front is dropped, not
  // decoded into the first column's name.
  auto copia = copia_utf8(ruta, Codificacion::windows1252, marca_a_saltar(sondeo, Codificacion::windows1252));
  if (!copia) return copia.fallo();
  return cargar_copia(con, id, copia->first);
}

}  // namespace hk
