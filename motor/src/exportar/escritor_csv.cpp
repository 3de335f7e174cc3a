#include "exportar/escritor_csv.h"

#include <array>
#include <cstring>

#include "exportar/archivo_nuevo.h"
#include "leer/motor_sql.h"
#include "leer/unicode.h"

namespace hk {

namespace {

constexpr size_t kBufer = 8192;

bool pide_apostrofo(std::string_view t) {
  if (t.empty()) return false;
  char p = t[0];
  if (p == '\t' || p == '\r' || p == '=' || p == '@') return true;
  if (p == '+' || p == '-') return t.find_first_of("!(=|", 1) != std::string_view::npos;
  return false;
}

// Appends the field; `texto` must be valid UTF-8.
void agregar_campo(std::string& destino, std::string_view sep, bool proteger, std::string_view texto) {
  bool guarda = proteger && pide_apostrofo(texto);
  bool comillas = texto.find_first_of("\"\n\r") != std::string_view::npos ||
                  texto.find(sep) != std::string_view::npos;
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
    destino.append(texto.substr(0, q + 1));
    destino += '"';
    texto.remove_prefix(q + 1);
  }
  destino.append(texto);
  destino += '"';
}

bool solo_ascii(std::string_view t) {
  for (char c : t)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

void agregar_campo_csv(std::string& destino, std::string_view separador, bool proteger_formulas,
                       std::string_view texto) {
  if (solo_ascii(texto) || utf8_valido(texto)) {
    agregar_campo(destino, separador, proteger_formulas, texto);
  } else {
    agregar_campo(destino, separador, proteger_formulas, utf8_reparar(texto));
  }
}

std::string campo_csv(char32_t separador, bool proteger_formulas, std::string_view texto) {
  std::string sep;
  utf8_agregar(sep, separador);
  std::string r;
  agregar_campo_csv(r, sep, proteger_formulas, texto);
  return r;
}

Resultado<void> escribir_csv(const Sesion& s, const ConsultaExport& interna, const std::string& ruta,
                             const OpcionesCsv& opciones) {
  std::string sep;
  utf8_agregar(sep, opciones.separador);
  auto archivo = ArchivoNuevo::crear(ruta);
  if (!archivo) return fallo("Can't save the file: " + archivo.error());

  std::string bufer;
  bufer.reserve(kBufer * 2);
  auto volcar = [&]() -> Resultado<void> {
    HK_PROBAR(archivo->escribir(bufer));
    bufer.clear();
    return exito();
  };
  if (opciones.bom) bufer += "\xEF\xBB\xBF";

  auto filas = abrir_consulta(s, {"SELECT * FROM " + interna.texto, interna.usa_sal});
  if (!filas) return filas.fallo();
  Cursor& c = filas->cursor;
  const uint64_t n = c.columnas();

  if (opciones.encabezado) {
    auto nombres = engine_column_names(c);
    for (uint64_t i = 0; i < n; ++i) {
      if (i) bufer += sep;
      agregar_campo_csv(bufer, sep, opciones.proteger_formulas, nombres[i]);
    }
    bufer += '\n';
  }

  std::string reserva;
  for (;;) {
    auto hay = engine_rows_next(c);
    if (!hay) return hay.fallo();
    if (!*hay) break;
    for (uint64_t i = 0; i < n; ++i) {
      if (i) bufer += sep;
      if (c.es_nulo(i)) continue;
      agregar_campo(bufer, sep, opciones.proteger_formulas, texto_de_celda_export(c, i, reserva));
    }
    bufer += '\n';
    if (bufer.size() >= kBufer) HK_PROBAR(volcar());
  }
  HK_PROBAR(volcar());
  auto listo = archivo->confirmar();
  if (!listo) return fallo("Can't save the file: " + listo.error());
  return exito();
}

}  // namespace hk
