/*
 * Turns texts into CSV fields and cursor rows into lines. The rule object classifies the byte
 * values once, in its constructor; a field is then scanned through that table, repaired when it is
 * not valid UTF-8, and appended with the guard and quotes it needs. The row function hands its
 * buffer to the callback at the threshold but not at the end of the rows, so the caller must write
 * what is left.
 */
#include "exportar/campo_csv.h"

#include "base/unicode.h"
#include "exportar/consulta_export.h"

namespace hk {

namespace {

bool pide_apostrofo(std::string_view t) {
  if (t.empty()) return false;
  char p = t[0];
  if (p == '\t' || p == '\r' || p == '=' || p == '@') return true;
  // A leading sign is common in plain numbers, so "-12.5" stays unguarded while "-SUM(A1)" is
  // guarded because of its "(".
  if (p == '+' || p == '-') return t.find_first_of("!(=|", 1) != std::string_view::npos;
  return false;
}

}  // namespace

ReglaCampoCsv::ReglaCampoCsv(char32_t separador, bool proteger_formulas) : proteger_(proteger_formulas) {
  utf8_agregar(sep_, separador);
  for (size_t b = 0x80; b < 0x100; ++b) clase_[b] = 4;
  clase_['"'] = clase_['\n'] = clase_['\r'] = 1;
  auto primero = static_cast<unsigned char>(sep_[0]);
  // The OR keeps the flag already set: a separator of several bytes starts at 0x80 or above, so
  // its entry becomes 4 | 2 = 6, while ";" simply gets 1.
  clase_[primero] = static_cast<uint8_t>(clase_[primero] | (sep_.size() == 1 ? 1 : 2));
}

void ReglaCampoCsv::agregar(std::string& destino, std::string_view texto) const {
  // One pass over the bytes gathers what the field needs.
  const auto* p = reinterpret_cast<const unsigned char*>(texto.data());
  uint8_t marcas = 0;
  for (size_t i = 0, n = texto.size(); i < n; ++i) marcas = static_cast<uint8_t>(marcas | clase_[p[i]]);
  if ((marcas & 4) && !utf8_valido(texto)) {
    std::string reparado = utf8_reparar(texto);
    agregar(destino, reparado);
    return;
  }
  // Flag 2 is only a hint, since other characters can share the separator's first byte; the search
  // for the whole separator decides.
  bool comillas = (marcas & 1) || ((marcas & 2) && texto.find(sep_) != std::string_view::npos);
  agregar_valido(destino, texto, comillas);
}

void ReglaCampoCsv::agregar_valido(std::string& destino, std::string_view texto, bool comillas) const {
  bool guarda = proteger_ && pide_apostrofo(texto);
  if (!comillas) {
    if (guarda) destino += '\'';
    destino.append(texto);
    return;
  }
  destino += '"';
  if (guarda) destino += '\'';
  for (;;) {
    size_t q = texto.find('"');
    if (q == std::string_view::npos) break;
    // Copies up to and including the quote, then adds a second one: a"b is written as "a""b".
    destino.append(texto.substr(0, q + 1));
    destino += '"';
    texto.remove_prefix(q + 1);
  }
  destino.append(texto);
  destino += '"';
}

std::string campo_csv(char32_t separador, bool proteger_formulas, std::string_view texto) {
  ReglaCampoCsv regla(separador, proteger_formulas);
  std::string r;
  regla.agregar(r, texto);
  return r;
}

void agregar_encabezado_csv(std::string& destino, const ReglaCampoCsv& regla, const std::vector<std::string>& nombres) {
  for (size_t i = 0; i < nombres.size(); ++i) {
    if (i) destino += regla.separador();
    regla.agregar(destino, nombres[i]);
  }
  destino += '\n';
}

Resultado<void> agregar_filas_csv(Cursor& c, const ReglaCampoCsv& regla, std::string& bufer, size_t umbral,
                                  const std::function<Resultado<void>()>& volcar) {
  const std::string& sep = regla.separador();
  const uint64_t n = c.columnas();
  std::vector<bool> es_texto(n);
  for (uint64_t i = 0; i < n; ++i) es_texto[i] = c.tipo(i) == DUCKDB_TYPE_VARCHAR;
  for (;;) {
    auto hay = engine_rows_next(c);
    if (!hay) return hay.fallo();
    if (!*hay) return exito();
    for (uint64_t i = 0; i < n; ++i) {
      if (i) bufer += sep;
      if (c.es_nulo(i)) continue;
      if (es_texto[i]) {
        regla.agregar(bufer, texto_varchar(c, i));
      } else {
        regla.agregar(bufer, texto_de_celda(c, i).value_or(std::string()));
      }
    }
    bufer += '\n';
    // Tested only after a complete row, so the callback sees whole lines and the buffer may exceed
    // the threshold by up to one row.
    if (bufer.size() >= umbral) HK_PROBAR(volcar());
  }
}

}  // namespace hk
