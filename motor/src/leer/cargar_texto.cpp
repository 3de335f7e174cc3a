#include "leer/cargar_texto.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include "base/errores_motor.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "base/unicode.h"
#include "leer/archivo_temporal.h"
#include "leer/codificacion.h"
#include "leer/forma_texto.h"
#include "leer/tabla_texto.h"

namespace hk {

namespace {

constexpr size_t kTamSondeo = 65536;
constexpr size_t kTamBloque = 1 << 20;
// The longest line the reader accepts: far past what a spreadsheet cell holds. Its buffers
// must be larger still; twice the line keeps the parallel reader as quick as by default.
constexpr size_t kLargoMaximoLinea = size_t{32} << 20;
constexpr size_t kTamBufferLector = 2 * kLargoMaximoLinea;
// How much of one line of a reader's message is kept: enough to find the row, not the data.
constexpr size_t kLargoExtracto = 200;
// And of the whole message.
constexpr size_t kLargoMensaje = 4000;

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

// Reads the file block by block, calling `cada(trozo)` until the file ends or `cada` answers
// false or fails.
template <class Cada>
Resultado<void> por_bloques(const std::string& ruta, Cada&& cada) {
  auto f = abrir_lectura_c(ruta);
  if (!f) return f.fallo();
  std::string bloque(kTamBloque, '\0');
  for (;;) {
    size_t n = std::fread(bloque.data(), 1, bloque.size(), f->get());
    if (n == 0) {
      if (std::ferror(f->get())) return fallo(error_so(errno ? errno : EIO));
      return exito();
    }
    auto seguir = cada(std::string_view(bloque.data(), n));
    if (!seguir) return seguir.fallo();
    if (!*seguir) return exito();
  }
}

// Streams the whole file into a new temporary UTF-8 copy, skipping `saltar` leading bytes:
// through the decoder when `cod` is given, as it is otherwise; line ends outside quoted values
// become LF. Answers the copy and whether anything but blanks was decoded.
Resultado<std::pair<ArchivoTemporal, bool>> copia_utf8(const std::string& ruta, std::optional<Codificacion> cod,
                                                       size_t saltar) {
  auto tmp = ArchivoTemporal::crear();
  if (!tmp) return tmp.fallo();
  std::optional<Decodificador> dec;
  if (cod) dec.emplace(*cod);
  FinesDeLinea fines;
  std::string texto, salida;
  texto.reserve(kTamBloque * 3 + 8);
  salida.reserve(kTamBloque * 3 + 8);
  auto copiado = por_bloques(ruta, [&](std::string_view trozo) -> Resultado<bool> {
    if (saltar) {
      size_t s = std::min(saltar, trozo.size());
      trozo.remove_prefix(s);
      saltar -= s;
    }
    salida.clear();
    if (dec) {
      texto.clear();
      dec->decodificar(trozo, texto);
      fines.observar(texto, &salida);
    } else {
      fines.observar(trozo, &salida);
    }
    HK_PROBAR(tmp->escribir(salida));
    return true;
  });
  if (!copiado) return copiado.fallo();
  salida.clear();
  if (dec) {
    texto.clear();
    dec->terminar(texto);
    fines.observar(texto, &salida);
  }
  fines.terminar(&salida);
  HK_PROBAR(tmp->escribir(salida));
  HK_PROBAR(tmp->cerrar());
  return std::pair<ArchivoTemporal, bool>(std::move(*tmp), dec ? dec->vio_contenido() : true);
}

// What the whole file's bytes are: UTF-8 or not, and with mixed line ends or not.
struct FormaArchivo {
  bool utf8 = true;
  bool fines_mezclados = false;
  // The one kind of line end outside quoted values, when the file uses one.
  std::optional<std::string_view> fin;
};

Resultado<FormaArchivo> examinar_archivo(const std::string& ruta) {
  ValidadorUtf8 utf8;
  FinesDeLinea fines;
  HK_PROBAR(por_bloques(ruta, [&](std::string_view trozo) -> Resultado<bool> {
    utf8.observar(trozo);
    // Bytes that are not UTF-8 send the file through a copy, which mends the line ends too.
    if (utf8.invalido()) return false;
    fines.observar(trozo);
    return true;
  }));
  if (utf8.invalido()) return FormaArchivo{false, false, std::nullopt};
  fines.terminar();
  return FormaArchivo{utf8.valido(), fines.mezclados(), fines.fin_unico()};
}

// A reader's message as the user sees it: without the excerpt of the program's statement, the
// temporary copy's path replaced by the user's own, and every line cut to a short excerpt, so
// that no message repeats a row of data whole.
std::string mensaje_para_usuario(std::string_view motor, std::string_view copia, std::string_view ruta) {
  std::string texto = sin_extracto_de_consulta(motor);
  if (!copia.empty()) {
    for (size_t p = texto.find(copia); p != std::string::npos; p = texto.find(copia, p + ruta.size()))
      texto.replace(p, copia.size(), ruta);
  }
  std::string r;
  size_t inicio = 0;
  while (inicio <= texto.size()) {
    size_t fin = texto.find('\n', inicio);
    std::string_view linea(texto.data() + inicio, (fin == std::string::npos ? texto.size() : fin) - inicio);
    if (linea.size() > kLargoExtracto) {
      size_t corte = kLargoExtracto;
      while (corte > 0 && (static_cast<unsigned char>(linea[corte]) & 0xC0) == 0x80) --corte;
      r.append(linea.substr(0, corte));
      r.append("\u2026");
    } else {
      r.append(linea);
    }
    if (fin == std::string::npos) break;
    r.push_back('\n');
    inicio = fin + 1;
  }
  if (r.size() <= kLargoMensaje) return r;
  // A quoted value of many short lines: its middle is left out, whole lines at a time, so that
  // the message keeps its start and its end.
  size_t cabeza = r.rfind('\n', kLargoMensaje / 2);
  size_t cola = r.find('\n', r.size() - kLargoMensaje / 2);
  if (cabeza == std::string::npos || cola == std::string::npos || cola <= cabeza) return r.substr(0, cabeza);
  return r.substr(0, cabeza) + "\n\u2026" + r.substr(cola);
}

// How many leading bytes are a byte-order mark to drop.
size_t marca_a_saltar(std::string_view sondeo, Codificacion cod) {
  if (cod == Codificacion::utf16le && sondeo.substr(0, 2) == "\xFF\xFE") return 2;
  if (cod == Codificacion::utf16be && sondeo.substr(0, 2) == "\xFE\xFF") return 2;
  if (cod == Codificacion::windows1252 && sondeo.substr(0, 3) == "\xEF\xBB\xBF") return 3;
  return 0;
}

Resultado<std::vector<std::string>> cargar_copia(duckdb_connection con, std::string_view id, const ArchivoTemporal& t,
                                                 size_t saltar, const std::string& ruta) {
  auto r = leer_csv(con, id, t.ruta_texto(), saltar);
  // Every line of the copy ends in LF; the reader, told so, no longer takes a different line
  // break inside a quoted header cell for the lines' own end.
  if (!r && !leer_csv(con, id, t.ruta_texto(), saltar, "\\n"))
    return fallo(mensaje_para_usuario(r.error(), t.ruta_texto(), ruta));
  return columnas_tabla(con, id);
}

}  // namespace

std::string sql_leer_csv(std::string_view id, std::string_view ruta, std::string_view codificacion, size_t saltar,
                         std::string_view extra) {
  // read_csv takes its path as a glob pattern: bracket every pattern character so that the
  // named file, and only it, is read; and it reads a leading ~ as the home folder, so a path
  // that begins with one is written from the current folder.
  std::string literal;
  if (!ruta.empty() && ruta.front() == '~') literal = "./";
  for (char c : ruta) {
    if (c == '[')
      literal += "[[]";
    else if (c == '*')
      literal += "[*]";
    else if (c == '?')
      literal += "[?]";
    else
      literal += c;
  }
  // Every line is data (no comment marker), double quotes are quotes wherever they first
  // appear, the header is the first line after `saltar` blank ones. Without blank lines the
  // reader's own detection of lines to skip stays: a fixed skip of 0 makes it take a title line
  // above the table for a one-column header.
  return "CREATE TABLE " + comillas(id) + " AS SELECT * FROM read_csv(" + literal_sql(literal) +
         ", all_varchar = true, header = true, encoding = '" + std::string(codificacion) +
         "', null_padding = true, comment = '', quote = '\"', escape = '\"'" +
         (saltar ? ", skip = " + std::to_string(saltar) : std::string()) +
         ", max_line_size = " + std::to_string(kLargoMaximoLinea) +
         ", buffer_size = " + std::to_string(kTamBufferLector) + std::string(extra) + ")";
}

Resultado<void> leer_csv(duckdb_connection con, std::string_view id, std::string_view ruta, size_t saltar,
                         std::optional<std::string_view> fin_de_linea) {
  const std::string fin = fin_de_linea ? ", new_line = " + literal_sql(*fin_de_linea) : std::string();
  auto r = engine_execute_batch(con, sql_leer_csv(id, ruta, "utf-8", saltar, fin));
  if (r) return r;
  if (pide_lector_en_serie(r.fallo()))
    return engine_execute_batch(con, sql_leer_csv(id, ruta, "utf-8", saltar, fin + ", parallel = false"));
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

namespace {

// The reader names the columns after the header line as it is. A name that holds a NUL can't
// be written in any statement: the table is made again with the NULs of its names replaced
// (`nombre_sin_nul`), its columns taken by position. A name that then repeats another one,
// ignoring case, gets "_1", "_2", … as the reader's own repeated names do.
Resultado<std::vector<std::string>> nombres_sin_nul(duckdb_connection con, std::string_view id,
                                                    std::vector<std::string> nombres) {
  auto con_nul = [](const std::string& n) { return n.find('\0') != std::string::npos; };
  if (std::none_of(nombres.begin(), nombres.end(), con_nul)) return nombres;
  std::unordered_set<std::string> tomados;
  for (const auto& n : nombres)
    if (!con_nul(n)) tomados.insert(minusculas(n));
  std::string sql = "CREATE OR REPLACE TABLE " + comillas(id) + " AS SELECT ";
  for (size_t i = 0; i < nombres.size(); ++i) {
    if (con_nul(nombres[i])) {
      const std::string base = nombre_sin_nul(nombres[i]);
      std::string nombre = base;
      for (uint64_t k = 1; tomados.count(minusculas(nombre)); ++k) nombre = base + "_" + std::to_string(k);
      tomados.insert(minusculas(nombre));
      nombres[i] = std::move(nombre);
    }
    if (i) sql += ", ";
    sql += "#" + std::to_string(i + 1) + " AS " + comillas(nombres[i]);
  }
  sql += " FROM " + comillas(id);
  HK_PROBAR(engine_execute_batch(con, sql));
  return nombres;
}

Resultado<std::vector<std::string>> cargar_con_lector(duckdb_connection con, std::string_view id,
                                                      const std::string& ruta) {
  std::string sondeo(kTamSondeo, '\0');
  {
    auto f = abrir_lectura_c(ruta);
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
    Decodificador dec(*u16);
    std::string inicio;
    dec.decodificar(std::string_view(sondeo).substr(marca_a_saltar(sondeo, *u16)), inicio);
    auto copia = copia_utf8(ruta, *u16, marca_a_saltar(sondeo, *u16));
    if (!copia) return copia.fallo();
    if (!copia->second) return fallo("The file is empty.");
    return cargar_copia(con, id, copia->first, lineas_en_blanco_iniciales(inicio), ruta);
  }

  const size_t saltar = lineas_en_blanco_iniciales(sondeo);
  FinesDeLinea fines_sondeo;
  fines_sondeo.observar(sondeo);
  FormaArchivo forma;
  if (fines_sondeo.mezclados()) {
    // The reader refuses mixed line ends, or reads them wrongly: load a copy with LF alone.
    auto f = examinar_archivo(ruta);
    if (!f) return f.fallo();
    forma = *f;
  } else {
    auto r = leer_csv(con, id, ruta, saltar);
    if (r) return columnas_tabla(con, id);
    auto f = examinar_archivo(ruta);
    if (!f) return f.fallo();
    forma = *f;
    if (forma.utf8 && !forma.fines_mezclados) {
      // The reader guesses the line end from the first lines, and a line break inside a quoted
      // header cell that differs from the lines' own end defeats it: told the file's one line
      // end, it reads such a file. Its first answer stays the one given when this fails too.
      if (forma.fin && leer_csv(con, id, ruta, saltar, forma.fin)) return columnas_tabla(con, id);
      return fallo(mensaje_para_usuario(r.error(), "", ruta));
    }
  }
  // Bytes that are not UTF-8 are read as windows-1252; a UTF-8 byte-order mark in front is
  // then dropped, not decoded into the first column's name.
  std::optional<Codificacion> cod;
  if (!forma.utf8) cod = Codificacion::windows1252;
  auto copia = copia_utf8(ruta, cod, forma.utf8 ? 0 : marca_a_saltar(sondeo, Codificacion::windows1252));
  if (!copia) return copia.fallo();
  return cargar_copia(con, id, copia->first, saltar, ruta);
}

}  // namespace

Resultado<std::vector<std::string>> cargar_texto(duckdb_connection con, std::string_view id, const std::string& ruta) {
  auto nombres = cargar_con_lector(con, id, ruta);
  if (!nombres) return nombres.fallo();
  return nombres_sin_nul(con, id, std::move(*nombres));
}

}  // namespace hk
