#include "phi/acciones_nativas.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "base/guardas.h"
#include "base/motor_sql.h"
#include "base/unicode.h"

namespace hk {

namespace {

bool es_digito(char c) { return c >= '0' && c <= '9'; }

bool solo_digitos(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (!es_digito(c)) return false;
  return true;
}

bool algun_digito(std::string_view t) {
  for (char c : t)
    if (es_digito(c)) return true;
  return false;
}

bool todo_ascii(std::string_view t) {
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The value of a run of 1 to 9 ASCII digits.
int numero(std::string_view d) {
  int v = 0;
  for (char c : d) v = v * 10 + (c - '0');
  return v;
}

// A whole text of digits with, optionally, a point and more digits.
bool numero_simple(std::string_view t) {
  size_t punto = t.find('.');
  if (punto == std::string_view::npos) return solo_digitos(t);
  return solo_digitos(t.substr(0, punto)) && solo_digitos(t.substr(punto + 1));
}

bool bisiesto(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool fecha_valida(int y, int m, int d) {
  static constexpr std::array<int, 12> kDias{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  int tope = kDias[static_cast<size_t>(m - 1)] + (m == 2 && bisiesto(y) ? 1 : 0);
  return d <= tope;
}

// The year of a day counted from 1970-01-01 (proleptic Gregorian calendar).
int64_t anio_de_dia(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t m = mp + (mp < 10 ? 3 : -9);
  return y + (m <= 2 ? 1 : 0);
}

// 1899-12-30 counted from 1970-01-01.
constexpr int64_t kDiaCeroHoja = -25569;

void escribir_anio4(int64_t y, std::string& salida) {
  char b[4];
  for (int i = 3; i >= 0; --i) {
    b[i] = static_cast<char>('0' + y % 10);
    y /= 10;
  }
  salida.append(b, 4);
}

// The three runs of ASCII digits of "a<sep>b<sep>c", each run's width in its given range;
// none for any other text.
struct Partes {
  std::string_view a, b, c;
};
std::optional<Partes> partir(std::string_view t, char sep, size_t min_a, size_t max_a, size_t min_b, size_t max_b,
                             size_t min_c, size_t max_c) {
  size_t p1 = t.find(sep);
  if (p1 == std::string_view::npos) return std::nullopt;
  size_t p2 = t.find(sep, p1 + 1);
  if (p2 == std::string_view::npos) return std::nullopt;
  Partes r{t.substr(0, p1), t.substr(p1 + 1, p2 - p1 - 1), t.substr(p2 + 1)};
  auto cabe = [](std::string_view s, size_t lo, size_t hi) {
    return s.size() >= lo && s.size() <= hi && solo_digitos(s);
  };
  if (!cabe(r.a, min_a, max_a) || !cabe(r.b, min_b, max_b) || !cabe(r.c, min_c, max_c)) return std::nullopt;
  return r;
}

// A plain number (digits, optionally a point and digits): the four-digit year, the yyyymmdd
// date, then the spreadsheet day number.
Respuesta anio_de_numero(std::string_view t, int anio, std::string& salida) {
  if (t.size() == 4 && solo_digitos(t)) {
    int v = numero(t);
    if (v >= 1800 && v <= anio + 100) {
      salida.append(t);
      return Respuesta::valor;
    }
  }
  if (t.size() == 8 && solo_digitos(t)) {
    int y = numero(t.substr(0, 4));
    if (fecha_valida(y, numero(t.substr(4, 2)), numero(t.substr(6, 2))) && y >= 1800 && y <= anio + 100) {
      salida.append(t.substr(0, 4));
      return Respuesta::valor;
    }
  }
  // Longer texts are left to the database's own reading of a number.
  if (t.size() > 64) return Respuesta::incierta;
  double x = 0;
  auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), x);
  if (error != std::errc() || fin != t.data() + t.size()) return Respuesta::incierta;
  if (!(x >= 1 && x < 2958466)) return Respuesta::nulo;
  auto dias = static_cast<int64_t>(std::floor(x));
  escribir_anio4(anio_de_dia(kDiaCeroHoja + dias), salida);
  return Respuesta::valor;
}

}  // namespace

Respuesta anio_nativo(std::string_view t, int anio, std::string& salida) {
  // Every branch needs an ASCII digit (a plain number, four digits in a row, or a format that
  // starts with a number), except the words the database reads as special dates in any
  // format ("infinity", "-infinity", "epoch"): a text with neither digits nor any e or i
  // is no date.
  if (!algun_digito(t) && t.find_first_of("eEiI") == std::string_view::npos) return Respuesta::nulo;
  if (numero_simple(t)) return anio_de_numero(t, anio, salida);
  // yyyy-m-d: the first format reads it whenever the date exists.
  if (auto p = partir(t, '-', 4, 4, 1, 2, 1, 2)) {
    int y = numero(p->a);
    if (y >= 1 && fecha_valida(y, numero(p->b), numero(p->c))) {
      salida.append(p->a);
      return Respuesta::valor;
    }
    return Respuesta::incierta;
  }
  // m/d/yyyy: no format before the month-first one reads it, and that one does whenever the
  // date exists.
  if (auto p = partir(t, '/', 1, 2, 1, 2, 4, 4)) {
    int y = numero(p->c);
    if (y >= 1 && fecha_valida(y, numero(p->a), numero(p->b))) {
      salida.append(p->c);
      return Respuesta::valor;
    }
  }
  return Respuesta::incierta;
}

Respuesta anio_nacimiento_nativo(std::string_view t, int anio, std::string& salida) {
  std::string anio_texto;
  Respuesta r = anio_nativo(t, anio, anio_texto);
  if (r != Respuesta::valor) return r;
  // Every year answered above is four ASCII digits.
  if (anio_texto.size() != 4 || !solo_digitos(anio_texto)) return Respuesta::incierta;
  int corte = anio - 90;
  if (numero(anio_texto) <= corte) {
    salida += std::to_string(corte);
    salida += " or earlier";
  } else {
    salida += anio_texto;
  }
  return Respuesta::valor;
}

Respuesta zip3_nativo(std::string_view t, std::string& salida) {
  // A trailing point and zeros go; the patterns then accept ASCII digits and hyphens only.
  std::string_view r = t;
  size_t punto = r.rfind('.');
  if (punto != std::string_view::npos && punto + 1 < r.size() &&
      r.find_first_not_of('0', punto + 1) == std::string_view::npos)
    r = r.substr(0, punto);
  size_t guion = r.find('-');
  std::string_view cabeza = r.substr(0, guion);
  std::optional<std::string_view> cola;
  if (guion != std::string_view::npos) cola = r.substr(guion + 1);
  if (!solo_digitos(cabeza) || (cola && !solo_digitos(*cola))) return Respuesta::nulo;
  std::string tres;
  if (cabeza.size() == 5 && (!cola || cola->size() == 4)) {
    tres = cabeza.substr(0, 3);
  } else if (cabeza.size() == 9 && !cola) {
    tres = cabeza.substr(0, 3);
  } else if ((cabeza.size() == 3 || cabeza.size() == 4) && (!cola || cola->size() == 4)) {
    std::string cinco = std::string(5 - cabeza.size(), '0') + std::string(cabeza);
    tres = cinco.substr(0, 3);
  } else {
    return Respuesta::nulo;
  }
  static constexpr std::array<std::string_view, 17> kVacios{"036", "059", "063", "102", "203", "556",
                                                            "692", "790", "821", "823", "830", "831",
                                                            "878", "879", "884", "890", "893"};
  for (std::string_view v : kVacios)
    if (tres == v) {
      salida += "000";
      return Respuesta::valor;
    }
  salida += tres;
  return Respuesta::valor;
}

namespace {

// Whether a plain number of at most 15 characters (which reads exactly as the double it is)
// is 90 or more.
bool noventa_o_mas(std::string_view t) {
  std::string_view entero = t.substr(0, t.find('.'));
  size_t primero = entero.find_first_not_of('0');
  std::string_view cifras = primero == std::string_view::npos ? std::string_view() : entero.substr(primero);
  return cifras.size() > 2 || (cifras.size() == 2 && numero(cifras) >= 90);
}

}  // namespace

Respuesta edad90_nativa(std::string_view t, std::string& salida) {
  if (t.size() <= 15 && numero_simple(t)) {
    salida.append(noventa_o_mas(t) ? std::string_view("90+") : t);
    return Respuesta::valor;
  }
  // Digits of other scripts count as ASCII ones: a plain number written in them alone reads
  // as the same number in ASCII. A text that mixes them with ASCII digits is left to the SQL form.
  if (todo_ascii(t) || algun_digito(t)) return Respuesta::incierta;
  std::string ascii = cifras_a_ascii(t);
  if (ascii.size() > 15 || !numero_simple(ascii)) return Respuesta::incierta;
  salida.append(noventa_o_mas(ascii) ? std::string_view("90+") : t);
  return Respuesta::valor;
}

Respuesta mascara_nativa(std::string_view t, std::string& salida) {
  // The database counts characters its own way beyond ASCII.
  if (!todo_ascii(t)) return Respuesta::incierta;
  if (t.empty()) return Respuesta::nulo;
  size_t n = t.size();
  size_t visibles = n <= 4 ? 0 : n <= 8 ? 2 : 4;
  for (size_t i = 0; i < n - visibles; ++i) salida += "\xE2\x80\xA2";
  salida.append(t.substr(n - visibles));
  return Respuesta::valor;
}

namespace {

struct LiberarMd {
  void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};
struct LiberarCtx {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// SHA-256 of a salt followed by each of many values: the salt is hashed once and its state
// copied for every value.
class ResumenConSal {
 public:
  ResumenConSal() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr)), sal_ctx_(EVP_MD_CTX_new()), ctx_(EVP_MD_CTX_new()) {}

  // The first 8 bytes of SHA-256 of `sal` then `t`; false when the library fails.
  bool resumir(std::string_view sal, std::string_view t, std::array<unsigned char, 8>& salida) {
    if (!md_ || !sal_ctx_ || !ctx_) return false;
    if (!sal_lista_ || sal != sal_) {
      sal_lista_ = EVP_DigestInit_ex(sal_ctx_.get(), md_.get(), nullptr) == 1 &&
                   EVP_DigestUpdate(sal_ctx_.get(), sal.data(), sal.size()) == 1;
      if (!sal_lista_) return false;
      sal_.assign(sal);
    }
    unsigned char resumen[EVP_MAX_MD_SIZE];
    unsigned int largo = 0;
    if (EVP_MD_CTX_copy_ex(ctx_.get(), sal_ctx_.get()) != 1 || EVP_DigestUpdate(ctx_.get(), t.data(), t.size()) != 1 ||
        EVP_DigestFinal_ex(ctx_.get(), resumen, &largo) != 1 || largo < salida.size())
      return false;
    std::copy(resumen, resumen + salida.size(), salida.begin());
    return true;
  }

 private:
  std::unique_ptr<EVP_MD, LiberarMd> md_;
  std::unique_ptr<EVP_MD_CTX, LiberarCtx> sal_ctx_;
  std::unique_ptr<EVP_MD_CTX, LiberarCtx> ctx_;
  std::string sal_;
  bool sal_lista_ = false;
};

Respuesta codigo_con(ResumenConSal& resumidor, std::string_view t, std::string_view sal, std::string& salida) {
  std::array<unsigned char, 8> resumen{};
  // The SQL form answers what the library could not.
  if (!resumidor.resumir(sal, t, resumen)) return Respuesta::incierta;
  static constexpr char kHex[] = "0123456789ABCDEF";
  salida += "ID-";
  for (unsigned char b : resumen) {
    salida += kHex[b >> 4];
    salida += kHex[b & 0xF];
  }
  return Respuesta::valor;
}

}  // namespace

Respuesta codigo_nativo(std::string_view t, std::string_view sal, std::string& salida) {
  ResumenConSal resumidor;
  return codigo_con(resumidor, t, sal, salida);
}

namespace {

std::string_view texto_de(duckdb_string_t* s) { return {duckdb_string_t_data(s), duckdb_string_t_length(*s)}; }

bool valida(const uint64_t* validez, idx_t fila) {
  return validez == nullptr || duckdb_validity_row_is_valid(const_cast<uint64_t*>(validez), fila);
}

// Runs `f(texto, fila, salida)` over every row; a null or empty first argument answers a null
// result, as every action's SQL form does for a null trimmed value.
template <class F>
void por_filas(duckdb_data_chunk entrada, duckdb_vector salida_vec, F&& f) {
  idx_t n = duckdb_data_chunk_get_size(entrada);
  duckdb_vector v = duckdb_data_chunk_get_vector(entrada, 0);
  auto* datos = static_cast<duckdb_string_t*>(duckdb_vector_get_data(v));
  const uint64_t* validez = duckdb_vector_get_validity(v);
  duckdb_vector_ensure_validity_writable(salida_vec);
  uint64_t* validez_salida = duckdb_vector_get_validity(salida_vec);
  std::string texto;
  for (idx_t i = 0; i < n; ++i) {
    texto.clear();
    // A blank value (trimmed to nothing) is null to every action.
    std::string_view t = valida(validez, i) ? texto_de(&datos[i]) : std::string_view();
    Respuesta r = t.empty() ? Respuesta::nulo : f(t, i, texto);
    if (r == Respuesta::incierta) {
      duckdb_validity_set_row_invalid(validez_salida, i);
    } else {
      // An empty text stands for a null answer.
      duckdb_vector_assign_string_element_len(salida_vec, i, texto.data(), r == Respuesta::nulo ? 0 : texto.size());
    }
  }
}

// The second argument, an integer, of row `i`; none when it is null.
struct Enteros {
  const int32_t* datos;
  const uint64_t* validez;
  explicit Enteros(duckdb_data_chunk entrada)
      : datos(static_cast<const int32_t*>(duckdb_vector_get_data(duckdb_data_chunk_get_vector(entrada, 1)))),
        validez(duckdb_vector_get_validity(duckdb_data_chunk_get_vector(entrada, 1))) {}
  std::optional<int> operator()(idx_t i) const {
    if (!valida(validez, i)) return std::nullopt;
    return datos[i];
  }
};

void funcion_anio(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  Enteros anio(entrada);
  por_filas(entrada, salida, [&](std::string_view t, idx_t i, std::string& s) {
    auto y = anio(i);
    return y ? anio_nativo(t, *y, s) : Respuesta::incierta;
  });
}

void funcion_anio_nacimiento(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  Enteros anio(entrada);
  por_filas(entrada, salida, [&](std::string_view t, idx_t i, std::string& s) {
    auto y = anio(i);
    return y ? anio_nacimiento_nativo(t, *y, s) : Respuesta::incierta;
  });
}

void funcion_zip3(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  por_filas(entrada, salida, [](std::string_view t, idx_t, std::string& s) { return zip3_nativo(t, s); });
}

void funcion_edad90(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  por_filas(entrada, salida, [](std::string_view t, idx_t, std::string& s) { return edad90_nativa(t, s); });
}

void funcion_mascara(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  por_filas(entrada, salida, [](std::string_view t, idx_t, std::string& s) { return mascara_nativa(t, s); });
}

void funcion_codigo(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  duckdb_vector v = duckdb_data_chunk_get_vector(entrada, 1);
  auto* sales = static_cast<duckdb_string_t*>(duckdb_vector_get_data(v));
  const uint64_t* validez = duckdb_vector_get_validity(v);
  ResumenConSal resumidor;
  por_filas(entrada, salida, [&](std::string_view t, idx_t i, std::string& s) {
    return valida(validez, i) ? codigo_con(resumidor, t, texto_de(&sales[i]), s) : Respuesta::incierta;
  });
}

// A null in place of an empty text, for the answer of an expression.
void funcion_vacio_nulo(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  idx_t n = duckdb_data_chunk_get_size(entrada);
  duckdb_vector v = duckdb_data_chunk_get_vector(entrada, 0);
  auto* datos = static_cast<duckdb_string_t*>(duckdb_vector_get_data(v));
  const uint64_t* validez = duckdb_vector_get_validity(v);
  duckdb_vector_ensure_validity_writable(salida);
  uint64_t* validez_salida = duckdb_vector_get_validity(salida);
  for (idx_t i = 0; i < n; ++i) {
    std::string_view t = valida(validez, i) ? texto_de(&datos[i]) : std::string_view();
    if (t.empty())
      duckdb_validity_set_row_invalid(validez_salida, i);
    else
      duckdb_vector_assign_string_element_len(salida, i, t.data(), t.size());
  }
}

Resultado<void> registrar(duckdb_connection con, std::string_view nombre, duckdb_type segundo,
                          duckdb_scalar_function_t cuerpo) {
  FuncionEscalarDb f(duckdb_create_scalar_function());
  TipoDb texto(duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR));
  std::string n(nombre);
  duckdb_scalar_function_set_name(f.get(), n.c_str());
  duckdb_scalar_function_add_parameter(f.get(), texto.get());
  if (segundo != DUCKDB_TYPE_INVALID) {
    TipoDb otro(duckdb_create_logical_type(segundo));
    duckdb_scalar_function_add_parameter(f.get(), otro.get());
  }
  duckdb_scalar_function_set_return_type(f.get(), texto.get());
  // Nulls reach the function, which answers them itself.
  duckdb_scalar_function_set_special_handling(f.get());
  duckdb_scalar_function_set_function(f.get(), cuerpo);
  if (duckdb_register_scalar_function(con, f.get()) == DuckDBError)
    return fallo("could not register the database function " + n);
  return {};
}

}  // namespace

Resultado<void> registrar_acciones_nativas(duckdb_connection con) {
  HK_PROBAR(registrar(con, kFuncionAnio, DUCKDB_TYPE_INTEGER, funcion_anio));
  HK_PROBAR(registrar(con, kFuncionAnioNacimiento, DUCKDB_TYPE_INTEGER, funcion_anio_nacimiento));
  HK_PROBAR(registrar(con, kFuncionZip3, DUCKDB_TYPE_INVALID, funcion_zip3));
  HK_PROBAR(registrar(con, kFuncionEdad90, DUCKDB_TYPE_INVALID, funcion_edad90));
  HK_PROBAR(registrar(con, kFuncionMascara, DUCKDB_TYPE_INVALID, funcion_mascara));
  HK_PROBAR(registrar(con, kFuncionCodigo, DUCKDB_TYPE_VARCHAR, funcion_codigo));
  HK_PROBAR(registrar(con, kFuncionVacioNulo, DUCKDB_TYPE_INVALID, funcion_vacio_nulo));
  // Every function answers from now on, on this connection and on every other.
  std::string prueba = "SELECT " + std::string(kFuncionAnio) + "('1984', 2000), " +
                       std::string(kFuncionAnioNacimiento) + "('1984', 2000), " + std::string(kFuncionZip3) +
                       "('02134'), " + std::string(kFuncionEdad90) + "('45'), " + std::string(kFuncionMascara) +
                       "('abc'), " + std::string(kFuncionCodigo) + "('a', 'b'), " + std::string(kFuncionVacioNulo) +
                       "('')";
  return engine_execute_batch(con, prueba);
}

}  // namespace hk
