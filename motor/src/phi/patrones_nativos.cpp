#include "phi/patrones_nativos.h"

#include <array>
#include <string>

#include "base/funcion_por_texto.h"
#include "base/guardas.h"
#include "phi/conteos_phi.h"

namespace hk {

namespace {

bool digito(unsigned char c) { return c >= '0' && c <= '9'; }
bool letra(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The white space of the patterns' \s, with the vertical tab too (a wider set only lets more
// values through).
bool blanco(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
unsigned char minuscula(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Whether the ASCII lower-case form of `v` contains one of the words that start a cue before
// a name ("spoke", "talked", "met", "habló", "llamó", "Mr", "Mrs", "Ms", "Sr", "Sra").
bool tiene_pista(std::string_view v) {
  static constexpr std::string_view kPistas[] = {"mr", "ms", "sr", "poke", "alked", "met", "habl", "llam"};
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    for (std::string_view p : kPistas) {
      if (i + p.size() > v.size()) continue;
      size_t k = 0;
      while (k < p.size() && minuscula(static_cast<unsigned char>(v[i + k])) == static_cast<unsigned char>(p[k])) ++k;
      if (k == p.size()) return true;
    }
  }
  return false;
}

// Whether the value may equal a null word once lower-cased. Lower-casing never makes a value
// shorter in code points, so one of more code points than the longest word is none; a value of
// ASCII bytes only is lower-cased here as the database does it (A to Z only).
bool puede_ser_nula(std::string_view v, bool no_ascii) {
  constexpr size_t kMasLarga = 14;  // "not applicable"
  if (no_ascii) {
    size_t puntos = 0;
    for (char c : v)
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++puntos;
    return puntos <= kMasLarga;
  }
  if (v.size() > kMasLarga) return false;
  std::array<char, kMasLarga> b{};
  for (size_t i = 0; i < v.size(); ++i) b[i] = static_cast<char>(minuscula(static_cast<unsigned char>(v[i])));
  const std::string_view x(b.data(), v.size());
  for (std::string_view w : PALABRAS_NULAS)
    if (x == w) return true;
  return false;
}

// The matchers of the fixed-shape patterns, each the whole value against its pattern, with the
// ASCII digits of the database's regular expressions.
bool digitos(std::string_view v, size_t desde, size_t n) {
  if (desde + n > v.size()) return false;
  for (size_t i = desde; i < desde + n; ++i)
    if (!digito(static_cast<unsigned char>(v[i]))) return false;
  return true;
}

// "(\.0+)?" from `desde` to the end of `v`.
bool ceros_finales(std::string_view v, size_t desde) {
  if (desde == v.size()) return true;
  if (v[desde] != '.' || desde + 1 == v.size()) return false;
  for (size_t i = desde + 1; i < v.size(); ++i)
    if (v[i] != '0') return false;
  return true;
}

// \d{3}-\d{2}-\d{4}
bool es_ssn(std::string_view v) {
  return v.size() == 11 && digitos(v, 0, 3) && v[3] == '-' && digitos(v, 4, 2) && v[6] == '-' && digitos(v, 7, 4);
}

// \d{9}(\.0+)?
bool es_nueve_digitos(std::string_view v) { return digitos(v, 0, 9) && ceros_finales(v, 9); }

// \d{5}(-\d{4})?
bool es_zip(std::string_view v) {
  return (v.size() == 5 && digitos(v, 0, 5)) || (v.size() == 10 && digitos(v, 0, 5) && v[5] == '-' && digitos(v, 6, 4));
}

// \d{5}(\.0+)? whose number is from 18264 to 73051.
bool es_serial(std::string_view v) {
  if (!digitos(v, 0, 5) || !ceros_finales(v, 5)) return false;
  int n = 0;
  for (size_t i = 0; i < 5; ++i) n = n * 10 + (v[i] - '0');
  return n >= 18264 && n <= 73051;
}

// (\+?1)?[2-9]\d{2}[2-9]\d{6}(\.0+)?
bool es_tel_10(std::string_view v) {
  size_t i = 0;
  if (!v.empty() && v[0] == '+') {
    if (v.size() < 2 || v[1] != '1') return false;
    i = 2;
  } else {
    // A leading 1 is the country code exactly when eleven digits come before the decimals.
    size_t d = 0;
    while (d < v.size() && digito(static_cast<unsigned char>(v[d]))) ++d;
    if (d == 11 && v[0] == '1') i = 1;
  }
  return digitos(v, i, 10) && v[i] >= '2' && v[i + 3] >= '2' && ceros_finales(v, i + 10);
}

void funcion_candidatos(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  banderas_por_texto(entrada, salida, [](std::string_view s) { return candidatos_phi(s); });
}

}  // namespace

uint32_t candidatos_phi(std::string_view v) {
  const size_t largo = v.size();
  if (largo == 0) return 0;
  size_t d = 0, blancos = 0, guiones = 0;
  bool arroba = false, punto = false, no_ascii = false;
  bool fuera_palabra = false;  // an ASCII byte that is not a letter, ' or -
  bool fuera_varias = false;   // an ASCII byte that is not a letter, ' . - , or white space
  for (char ch : v) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      no_ascii = true;
      continue;
    }
    if (digito(c)) {
      ++d;
    } else if (blanco(c)) {
      ++blancos;
    } else if (c == '@') {
      arroba = true;
    } else if (c == '.') {
      punto = true;
    } else if (c == '-') {
      ++guiones;
    }
    if (!letra(c) && c != '\'' && c != '-') {
      fuera_palabra = true;
      if (c != '.' && c != ',' && !blanco(c)) fuera_varias = true;
    }
  }
  const auto primero = static_cast<unsigned char>(v[0]);
  const bool empieza_digito = digito(primero);
  const bool empieza_letra = letra(primero) || primero >= 0x80;  // \p{L} is ASCII letters or beyond ASCII
  uint32_t m = 0;
  if (largo == 11 && d == 9 && es_ssn(v)) m |= kCandSsn;
  if (empieza_digito && d >= 9 && es_nueve_digitos(v)) m |= kCandNueveDigitos;
  if (arroba) m |= kCandEmail | kCandEmailEnTexto;
  if (d == 10 || d == 11) m |= kCandTelUs;
  if (d >= 10 && (empieza_digito || primero == '+') && es_tel_10(v)) m |= kCandTel10;
  if (d >= 7 && d <= 15) m |= kCandTelGeneral;
  if (primero == 'h' || primero == 'w' || (empieza_digito && d >= 4 && punto)) m |= kCandUrlIp;
  if (empieza_digito && (largo == 5 || largo == 10) && (d == 5 || d == 9) && es_zip(v)) m |= kCandZip;
  if (d >= 3 && (empieza_digito || letra(primero))) m |= kCandFecha;
  if (empieza_digito && d >= 5 && es_serial(v)) m |= kCandSerial;
  if (empieza_digito) m |= kCandEdad;
  if (largo >= 2 && empieza_letra && !fuera_palabra) m |= kCandNombrePalabra;
  if (empieza_letra && !fuera_varias && (blancos >= 1 || no_ascii)) m |= kCandNombreVarias;
  if (d >= 9 && guiones >= 2) m |= kCandSsnEnTexto;
  if (d >= 10) m |= kCandTelEnTexto;
  if (blancos >= 1 && tiene_pista(v)) m |= kCandPista;
  if (blancos >= 2 || no_ascii) m |= kCandTresPalabras;
  if (puede_ser_nula(v, no_ascii)) m |= kCandNula;
  return m;
}

Resultado<void> registrar_patrones_nativos(duckdb_connection con) {
  return registrar_funcion_de_texto(con, kFuncionCandidatosPhi, DUCKDB_TYPE_INTEGER, funcion_candidatos);
}

}  // namespace hk
