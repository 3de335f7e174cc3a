#include "analizar/formas_nativas.h"

#include <array>
#include <charconv>

#include "base/funcion_por_texto.h"
#include "base/guardas.h"

namespace hk {

namespace {

bool es_digito(char c) { return c >= '0' && c <= '9'; }
bool es_letra(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of the run of ASCII digits that starts at `i`.
size_t digitos(std::string_view s, size_t i) {
  size_t j = i;
  while (j < s.size() && es_digito(s[j])) ++j;
  return j - i;
}

bool en(size_t n, size_t desde, size_t hasta) { return n >= desde && n <= hasta; }

// Whole numbers, leading zeros, decimals, comma thousands and scientific notation.
uint32_t formas_numero(std::string_view s) {
  const size_t n = s.size();
  uint32_t m = 0;
  if (n >= 2 && s[0] == '0' && digitos(s, 1) == n - 1) m |= kCeros;
  size_t i = (n > 0 && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  const size_t d1 = digitos(s, i);
  const size_t j = i + d1;  // first byte after the leading digits
  if (d1 > 0 && j == n) return m | kEnteros;
  if (j >= n) return m;
  if (s[j] == '.') {
    const size_t d2 = digitos(s, j + 1);
    if (d2 > 0 && j + 1 + d2 == n) {
      m |= kDecimales;
      size_t z = j + 1;
      while (z < n && s[z] == '0') ++z;
      if (d1 > 0 && z == n) m |= kDecimalCero;
    }
  }
  if (d1 == 0) return m;
  // Scientific: digits, an optional point with digits, e or E, an optional sign, digits.
  size_t k = j;
  bool va = true;
  if (s[k] == '.') {
    const size_t d2 = digitos(s, k + 1);
    if (d2 == 0) va = false;
    k += 1 + d2;
  }
  if (va && k < n && (s[k] == 'e' || s[k] == 'E')) {
    ++k;
    if (k < n && (s[k] == '+' || s[k] == '-')) ++k;
    const size_t d3 = digitos(s, k);
    if (d3 > 0 && k + d3 == n) m |= kCientifica;
  }
  // Thousands: one to three digits, one or more groups of a comma and three digits, an
  // optional point with digits.
  if (en(d1, 1, 3) && s[j] == ',') {
    size_t g = j;
    bool bien = true;
    while (bien && g < n && s[g] == ',') {
      if (digitos(s, g + 1) >= 3) {
        g += 4;
      } else {
        bien = false;
      }
    }
    if (bien) {
      if (g == n) {
        m |= kMiles;
      } else if (s[g] == '.') {
        const size_t d = digitos(s, g + 1);
        if (d > 0 && g + 1 + d == n) m |= kMiles;
      }
    }
  }
  return m;
}

int valor_de(std::string_view s, size_t i, size_t largo) {
  int v = 0;
  for (size_t k = i; k < i + largo; ++k) v = v * 10 + (s[k] - '0');
  return v;
}

// The three date shapes and the day/month/year shape with its two first numbers.
uint32_t formas_fecha(std::string_view s) {
  const size_t n = s.size();
  uint32_t m = 0;
  // Year first: four digits, two, two, then nothing or a space or T and anything but a line end.
  if (n >= 10 && digitos(s, 0) == 4 && s[4] == '-' && digitos(s, 5) == 2 && s[7] == '-' && digitos(s, 8) == 2) {
    if (n == 10) {
      m |= kFechaIso;
    } else if ((s[10] == ' ' || s[10] == 'T') && s.find('\n', 11) == std::string_view::npos) {
      m |= kFechaIso;
    }
  }
  const size_t a = digitos(s, 0);
  if (!en(a, 1, 2) || a >= n) return m;
  const char sep1 = s[a];
  if (sep1 != '/' && sep1 != '-') return m;
  const size_t b = digitos(s, a + 1);
  const size_t p2 = a + 1 + b;  // the second separator
  if (b == 0) {
    // Day, three letters, year.
    const size_t l = a + 1;
    if (sep1 == '-' && l + 3 < n && es_letra(s[l]) && es_letra(s[l + 1]) && es_letra(s[l + 2]) && s[l + 3] == '-') {
      const size_t c = digitos(s, l + 4);
      if (en(c, 2, 4) && l + 4 + c == n) m |= kFechaOtra;
    }
    return m;
  }
  if (!en(b, 1, 2) || p2 >= n) return m;
  const char sep2 = s[p2];
  if (sep2 != '/' && sep2 != '-') return m;
  const size_t c = digitos(s, p2 + 1);
  if (p2 + 1 + c != n) return m;
  if (sep1 == '/' && sep2 == '/' && en(c, 2, 4)) m |= kFechaUs;
  if (sep1 == '-' && sep2 == '-' && c == 4) m |= kFechaOtra;
  if (c == 2 || c == 4) {
    m |= kDiaMes;
    if (valor_de(s, 0, a) > 12) m |= kPrimeroMayor;
    if (valor_de(s, a + 1, b) > 12) m |= kSegundoMayor;
  }
  return m;
}

// The yes/no word and the case tests of a value made of ASCII bytes only.
uint32_t formas_ascii(std::string_view s) {
  uint32_t m = 0;
  for (char c : s) {
    if (c >= 'a' && c <= 'z') m |= kMinusculas;
    if (c >= 'A' && c <= 'Z') m |= kMayusculas;
  }
  if (s.size() <= 5) {
    std::array<char, 5> b{};
    for (size_t i = 0; i < s.size(); ++i) b[i] = (s[i] >= 'A' && s[i] <= 'Z') ? static_cast<char>(s[i] + 32) : s[i];
    std::string_view x(b.data(), s.size());
    for (std::string_view w : {"true", "false", "yes", "no", "y", "n", "si"})
      if (x == w) m |= kSiNo;
  }
  return m;
}

// The code point that starts at `i` of valid UTF-8, and its length.
char32_t punto_en(std::string_view s, size_t i, size_t& largo) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80 || i + 1 >= s.size()) {
    largo = 1;
    return c;
  }
  if ((c & 0xE0) == 0xC0) {
    largo = 2;
    return static_cast<char32_t>(((c & 0x1F) << 6) | (b(i + 1) & 0x3F));
  }
  if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
    largo = 3;
    return static_cast<char32_t>(((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F));
  }
  if (i + 3 < s.size()) {
    largo = 4;
    return static_cast<char32_t>(((c & 0x07) << 18) | ((b(i + 1) & 0x3F) << 12) | ((b(i + 2) & 0x3F) << 6) |
                                 (b(i + 3) & 0x3F));
  }
  largo = 1;
  return c;
}

// The space separators, Unicode category Zs.
bool es_separador(char32_t c) {
  return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The scalar function that trims: VARCHAR in, the trimmed value out, NULL for NULL or empty.
void funcion_recorte(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  const idx_t filas = duckdb_data_chunk_get_size(entrada);
  duckdb_vector v = duckdb_data_chunk_get_vector(entrada, 0);
  auto* textos = static_cast<duckdb_string_t*>(duckdb_vector_get_data(v));
  uint64_t* validez = duckdb_vector_get_validity(v);
  duckdb_vector_ensure_validity_writable(salida);
  uint64_t* validez_r = duckdb_vector_get_validity(salida);
  for (idx_t i = 0; i < filas; ++i) {
    if (validez && !duckdb_validity_row_is_valid(validez, i)) {
      duckdb_validity_set_row_invalid(validez_r, i);
      continue;
    }
    std::string_view t =
        recortar_como_bd(std::string_view(duckdb_string_t_data(&textos[i]), duckdb_string_t_length(textos[i])));
    if (t.empty()) {
      duckdb_validity_set_row_invalid(validez_r, i);
      continue;
    }
    duckdb_vector_assign_string_element_len(salida, i, t.data(), t.size());
  }
}

// The scalar function that classifies: the raw VARCHAR in, the mask as INTEGER out, NULL for NULL.
void funcion_formas(duckdb_function_info, duckdb_data_chunk entrada, duckdb_vector salida) {
  banderas_por_texto(entrada, salida, [](std::string_view s) { return formas_crudo(s); });
}

// The examples aggregate: up to three distinct values, in the order first met.
struct Ejemplos {
  uint32_t n = 0;
  std::array<std::string, 3> v;

  void anadir(std::string_view x) {
    if (n == 3) return;
    for (uint32_t i = 0; i < n; ++i)
      if (v[i] == x) return;
    v[n++] = std::string(x);
  }
};

// The counting aggregate's state. The database moves states by copying their bytes, which a
// string kept inline would not survive: the examples live behind a pointer.
struct EstadoConteos {
  std::array<uint64_t, 17> n;
  Ejemplos* e;
};

EstadoConteos* estado(duckdb_aggregate_state s) { return reinterpret_cast<EstadoConteos*>(s); }

idx_t tamano_conteos(duckdb_function_info) { return sizeof(EstadoConteos); }

void iniciar_conteos(duckdb_function_info, duckdb_aggregate_state s) {
  EstadoConteos* x = estado(s);
  x->n.fill(0);
  x->e = nullptr;
}

void destruir_conteos(duckdb_aggregate_state* estados, idx_t cuantos) {
  for (idx_t i = 0; i < cuantos; ++i) {
    delete estado(estados[i])->e;
    estado(estados[i])->e = nullptr;
  }
}

Ejemplos& ejemplos_de(EstadoConteos* x) {
  if (!x->e) x->e = new Ejemplos();
  return *x->e;
}

// Where each bit of the mask is counted: the items of a column's profile from the third on
// (the first is the count of non-empty values, the second the distinct count, left out).
struct Destino {
  uint32_t bit;
  size_t item;
};
constexpr Destino kDestinos[] = {{kEnteros, 1},     {kCeros, 2},      {kDecimales, 3},     {kDecimalCero, 4},
                                 {kMiles, 5},       {kCientifica, 6}, {kFechaIso, 7},      {kFechaUs, 8},
                                 {kFechaOtra, 9},   {kSiNo, 10},      {kEspacios, 11},     {kMinusculas, 12},
                                 {kMayusculas, 13}, {kDiaMes, 14},    {kPrimeroMayor, 15}, {kSegundoMayor, 16}};

// Input: the mask of the raw value, the trimmed value (NULL when empty) and, for a value with
// other bytes than ASCII, the bits the database gives for its yes/no word and case.
void actualizar_conteos(duckdb_function_info, duckdb_data_chunk entrada, duckdb_aggregate_state* estados) {
  const idx_t filas = duckdb_data_chunk_get_size(entrada);
  duckdb_vector vm = duckdb_data_chunk_get_vector(entrada, 0);
  duckdb_vector vv = duckdb_data_chunk_get_vector(entrada, 1);
  duckdb_vector vx = duckdb_data_chunk_get_vector(entrada, 2);
  auto* mascaras = static_cast<int32_t*>(duckdb_vector_get_data(vm));
  uint64_t* validez_m = duckdb_vector_get_validity(vm);
  auto* textos = static_cast<duckdb_string_t*>(duckdb_vector_get_data(vv));
  uint64_t* validez_v = duckdb_vector_get_validity(vv);
  auto* extras = static_cast<int32_t*>(duckdb_vector_get_data(vx));
  uint64_t* validez_x = duckdb_vector_get_validity(vx);
  for (idx_t i = 0; i < filas; ++i) {
    if (validez_m && !duckdb_validity_row_is_valid(validez_m, i)) continue;
    EstadoConteos* x = estado(estados[i]);
    uint32_t m = static_cast<uint32_t>(mascaras[i]);
    if (m & kNoAscii) {
      m &= ~(kSiNo | kMinusculas | kMayusculas);
      if (!validez_x || duckdb_validity_row_is_valid(validez_x, i)) {
        const uint32_t e = static_cast<uint32_t>(extras[i]);
        if (e & kExtraSiNo) m |= kSiNo;
        if (e & kExtraMinusculas) m |= kMinusculas;
        if (e & kExtraMayusculas) m |= kMayusculas;
      }
    }
    if (m & kLleno) ++x->n[0];
    for (const auto& d : kDestinos)
      if (m & d.bit) ++x->n[d.item];
    if ((m & kLleno) && (!validez_v || duckdb_validity_row_is_valid(validez_v, i))) {
      Ejemplos& e = ejemplos_de(x);
      if (e.n < 3) e.anadir(std::string_view(duckdb_string_t_data(&textos[i]), duckdb_string_t_length(textos[i])));
    }
  }
}

void combinar_conteos(duckdb_function_info, duckdb_aggregate_state* origen, duckdb_aggregate_state* destino,
                      idx_t cuantos) {
  for (idx_t i = 0; i < cuantos; ++i) {
    const EstadoConteos* o = estado(origen[i]);
    EstadoConteos* d = estado(destino[i]);
    for (size_t k = 0; k < d->n.size(); ++k) d->n[k] += o->n[k];
    if (!o->e || o->e->n == 0) continue;
    Ejemplos& e = ejemplos_de(d);
    for (uint32_t k = 0; k < o->e->n; ++k) e.anadir(o->e->v[k]);
  }
}

void terminar_conteos(duckdb_function_info, duckdb_aggregate_state* origen, duckdb_vector salida, idx_t cuantos,
                      idx_t desde) {
  for (idx_t i = 0; i < cuantos; ++i) {
    const EstadoConteos* x = estado(origen[i]);
    ConteosColumna c;
    c.n = x->n;
    if (x->e) c.ejemplos.assign(x->e->v.begin(), x->e->v.begin() + x->e->n);
    std::string t = codificar_conteos(c);
    duckdb_vector_assign_string_element_len(salida, desde + i, t.data(), t.size());
  }
}

}  // namespace

std::string_view recortar_como_bd(std::string_view v) {
  size_t desde = 0;
  while (desde < v.size()) {
    size_t largo = 1;
    if (!es_separador(punto_en(v, desde, largo))) break;
    desde += largo;
  }
  // The end: after the last code point that is not a separator.
  size_t hasta = desde;
  for (size_t i = desde; i < v.size();) {
    size_t largo = 1;
    bool sep = es_separador(punto_en(v, i, largo));
    i += largo;
    if (!sep) hasta = i;
  }
  return v.substr(desde, hasta - desde);
}

uint32_t formas_crudo(std::string_view crudo) {
  std::string_view t = recortar_como_bd(crudo);
  uint32_t m = t.size() != crudo.size() ? uint32_t{kEspacios} : 0u;
  if (t.empty()) return m;
  return m | kLleno | formas_de(t);
}

uint32_t formas_de(std::string_view v) {
  uint32_t m = formas_numero(v) | formas_fecha(v);
  for (char c : v)
    if (static_cast<unsigned char>(c) >= 0x80) return m | kNoAscii;
  return m | formas_ascii(v);
}

std::string codificar_ejemplos(const std::vector<std::string>& valores) {
  std::string t;
  for (const auto& v : valores) t += std::to_string(v.size()) + ":" + v;
  return t;
}

std::string codificar_conteos(const ConteosColumna& c) {
  std::string t;
  for (uint64_t n : c.n) t += std::to_string(n) + ",";
  return t + codificar_ejemplos(c.ejemplos);
}

bool leer_conteos(std::string_view texto, ConteosColumna& c) {
  size_t i = 0;
  for (auto& n : c.n) {
    size_t coma = texto.find(',', i);
    if (coma == std::string_view::npos) return false;
    auto [p, ec] = std::from_chars(texto.data() + i, texto.data() + coma, n);
    if (ec != std::errc() || p != texto.data() + coma) return false;
    i = coma + 1;
  }
  std::string_view resto = texto.substr(i);
  c.ejemplos = leer_ejemplos(resto);
  return resto.empty() || !c.ejemplos.empty();
}

std::vector<std::string> leer_ejemplos(std::string_view texto) {
  std::vector<std::string> r;
  size_t i = 0;
  while (i < texto.size()) {
    size_t dos = texto.find(':', i);
    if (dos == std::string_view::npos) return {};
    size_t largo = 0;
    auto [p, ec] = std::from_chars(texto.data() + i, texto.data() + dos, largo);
    if (ec != std::errc() || p != texto.data() + dos || largo > texto.size() - dos - 1) return {};
    r.emplace_back(texto.substr(dos + 1, largo));
    i = dos + 1 + largo;
  }
  return r;
}

Resultado<void> registrar_formas_nativas(duckdb_connection con) {
  TipoDb texto(duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR));
  TipoDb entero(duckdb_create_logical_type(DUCKDB_TYPE_INTEGER));
  HK_PROBAR(registrar_funcion_de_texto(con, kFuncionRecorte, DUCKDB_TYPE_VARCHAR, funcion_recorte));
  HK_PROBAR(registrar_funcion_de_texto(con, kFuncionFormas, DUCKDB_TYPE_INTEGER, funcion_formas));
  {
    FuncionAgregadaDb f(duckdb_create_aggregate_function());
    duckdb_aggregate_function_set_name(f.get(), std::string(kFuncionConteos).c_str());
    duckdb_aggregate_function_add_parameter(f.get(), entero.get());
    duckdb_aggregate_function_add_parameter(f.get(), texto.get());
    duckdb_aggregate_function_add_parameter(f.get(), entero.get());
    duckdb_aggregate_function_set_return_type(f.get(), texto.get());
    duckdb_aggregate_function_set_functions(f.get(), tamano_conteos, iniciar_conteos, actualizar_conteos,
                                            combinar_conteos, terminar_conteos);
    duckdb_aggregate_function_set_destructor(f.get(), destruir_conteos);
    // NULL arguments reach the function, which skips what it must.
    duckdb_aggregate_function_set_special_handling(f.get());
    if (duckdb_register_aggregate_function(con, f.get()) == DuckDBError)
      return fallo("could not register the database function " + std::string(kFuncionConteos));
  }
  return exito();
}

}  // namespace hk
