#include "analizar/perfil.h"

#include <cmath>

#include "base/consultas.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "leer/vista_previa.h"

namespace hk {

namespace {

// The shape patterns, each applied as a full match.
constexpr std::string_view kPatrones[] = {
    "[+-]?\\d+",                                        // enteros
    "0\\d+",                                            // ceros
    "[+-]?\\d*\\.\\d+",                                 // decimales
    "[+-]?\\d+\\.0+",                                   // decimal_cero
    "[+-]?\\d{1,3}(,\\d{3})+(\\.\\d+)?",                // miles
    "[+-]?\\d+(\\.\\d+)?[eE][+-]?\\d+",                 // cientifica
    "\\d{4}-\\d{2}-\\d{2}([ T].*)?",                    // fecha_iso
    "\\d{1,2}/\\d{1,2}/\\d{2,4}",                       // fecha_us
    "\\d{1,2}-\\d{1,2}-\\d{4}|\\d{1,2}-[A-Za-z]{3}-\\d{2,4}",  // fecha_otra
};

constexpr std::string_view kFormaDiaMes = "^(\\d{1,2})[/-](\\d{1,2})[/-](\\d{2}|\\d{4})$";

constexpr size_t kItems = 18;

std::string valor_limpio(std::string_view c) { return "NULLIF(trim(CAST(" + std::string(c) + " AS VARCHAR)), '')"; }

// The eighteen aggregate items of one column.
std::string items_perfil(std::string_view columna) {
  std::string c = comillas(columna);
  std::string v = valor_limpio(c);
  std::string s = "count(" + v + "), count(DISTINCT " + v + ")";
  for (auto p : kPatrones) s += ", count_if(regexp_full_match(" + v + ", '" + std::string(p) + "'))";
  s += ", count_if(lower(" + v + ") IN ('true','false','yes','no','y','n','si','sí'))";
  s += ", count_if(" + c + " IS NOT NULL AND " + c + " <> trim(" + c + "))";
  s += ", count_if(" + v + " <> upper(" + v + "))";
  s += ", count_if(" + v + " <> lower(" + v + "))";
  for (const auto& e : conteos_dia_primero(v)) s += ", " + e;
  return s;
}

long long porcentaje(double parte) { return std::llround(parte * 100.0); }

// Sets the column's type and the description shown for it.
void fijar_tipo(PerfilColumna& p, std::string tipo, std::string descripcion) {
  p.tipo = std::move(tipo);
  p.descripcion = std::move(descripcion);
}

void decidir_tipo(PerfilColumna& p, uint64_t f) {
  const FormasColumna& m = p.formas;
  if (f == 0) {
    fijar_tipo(p, "empty", "Empty");
    return;
  }
  double F = static_cast<double>(f);
  auto parte = [F](uint64_t n) { return static_cast<double>(n) / F; };
  if (parte(m.enteros) >= 0.95) {
    if (m.ceros == 0) {
      fijar_tipo(p, "integer", "Whole number");
    } else {
      fijar_tipo(p, "code", "Whole number with leading zeros (e.g. 00123)");
    }
    return;
  }
  if (parte(m.enteros + m.decimales) >= 0.95) {
    if (m.decimal_cero > 0 && m.decimal_cero == m.decimales) {
      fijar_tipo(p, "integer", "Whole number saved as decimal (e.g. 123.0)");
    } else {
      fijar_tipo(p, "decimal", "Decimal number");
    }
    return;
  }
  uint64_t numeros = m.enteros + m.decimales + m.cientifica + m.miles;
  if (parte(numeros) >= 0.95) {
    std::string con;
    if (m.miles > 0) con = "thousands separators";
    if (m.cientifica > 0) con += std::string(con.empty() ? "" : " and ") + "scientific notation";
    fijar_tipo(p, "number", "Number with " + con);
    return;
  }
  uint64_t fechas = m.fecha_iso + m.fecha_us + m.fecha_otra;
  if (parte(fechas) >= 0.95) {
    std::string dma = p.orden_fecha == "DMY"         ? "DD/MM/YYYY"
                      : p.orden_fecha == "ambiguous" ? "MM/DD/YYYY or DD/MM/YYYY"
                                                     : "MM/DD/YYYY";
    uint64_t lider = m.fecha_us;
    std::string etiqueta = dma;
    if (m.fecha_iso > lider) {
      lider = m.fecha_iso;
      etiqueta = "YYYY-MM-DD";
    }
    if (m.fecha_otra >= lider) {
      lider = m.fecha_otra;
      etiqueta = "other formats";
    }
    fijar_tipo(p, "date", lider == fechas ? "Date (" + etiqueta + ")" : "Date, mixed formats (mostly " + etiqueta + ")");
    return;
  }
  if (parte(m.si_no) >= 0.95) {
    fijar_tipo(p, "yesno", "Yes / No");
    return;
  }
  if (parte(numeros + fechas) > 0.05) {
    std::vector<std::string> partes;
    if (numeros > 0) partes.push_back(std::to_string(porcentaje(parte(numeros))) + "% numbers");
    if (fechas > 0) partes.push_back(std::to_string(porcentaje(parte(fechas))) + "% dates");
    uint64_t texto = numeros + fechas >= f ? 0 : f - numeros - fechas;
    if (texto > 0) partes.push_back(std::to_string(porcentaje(parte(texto))) + "% text");
    std::string d;
    for (const auto& x : partes) d += (d.empty() ? "" : ", ") + x;
    fijar_tipo(p, "mixed", "Mixed: " + d);
    return;
  }
  fijar_tipo(p, "text", "Text");
}

uint64_t no_negativo(int64_t n) { return n < 0 ? 0 : static_cast<uint64_t>(n); }

// Fills the counts, kind and date order of a profile from its eighteen numbers.
void completar_perfil(PerfilColumna& p, const std::vector<int64_t>& n) {
  uint64_t f = no_negativo(n[0]);
  p.vacias = p.total >= f ? p.total - f : 0;
  p.distintos = no_negativo(n[1]);
  uint64_t* destinos[] = {&p.formas.enteros,    &p.formas.ceros,      &p.formas.decimales, &p.formas.decimal_cero,
                          &p.formas.miles,      &p.formas.cientifica, &p.formas.fecha_iso, &p.formas.fecha_us,
                          &p.formas.fecha_otra, &p.formas.si_no,      &p.formas.espacios,  &p.formas.minusculas,
                          &p.formas.mayusculas};
  for (size_t i = 0; i < std::size(destinos); ++i) *destinos[i] = no_negativo(n[2 + i]);
  p.formas.dia_primero = no_negativo(n[16]);
  p.formas.mes_primero = no_negativo(n[17]);
  p.orden_fecha = orden_fecha_de(n[15], n[16], n[17]);
  decidir_tipo(p, f);
}

}  // namespace

std::string sql_perfil(std::string_view tabla, std::string_view columna) {
  return "SELECT " + items_perfil(columna) + " FROM " + comillas(tabla);
}

std::string sql_ejemplos(std::string_view tabla, std::string_view columna) {
  std::string v = valor_limpio(comillas(columna));
  return "SELECT DISTINCT " + v + " AS x FROM " + comillas(tabla) + " WHERE " + v + " IS NOT NULL LIMIT 3";
}

std::array<std::string, 3> conteos_dia_primero(std::string_view v) {
  std::string x(v);
  std::string p = "'" + std::string(kFormaDiaMes) + "'";
  std::string forma = "regexp_full_match(" + x + ", " + p + ")";
  auto mayor = [&](int grupo) {
    return "coalesce(count_if(" + forma + " AND TRY_CAST(regexp_extract(" + x + ", " + p + ", " +
           std::to_string(grupo) + ") AS INTEGER) > 12), 0)::BIGINT";
  };
  return {"coalesce(count_if(" + forma + "), 0)::BIGINT", mayor(1), mayor(2)};
}

std::optional<std::string> orden_fecha_de(int64_t forma, int64_t primero_mayor, int64_t segundo_mayor) {
  if (forma == 0) return std::nullopt;
  if (primero_mayor > segundo_mayor) return std::string("DMY");
  if (segundo_mayor == 0) return std::string("ambiguous");
  return std::string("MDY");
}

Resultado<PerfilColumna> perfilar_columna(const Sesion& s, std::string_view tabla, std::string_view columna,
                                          uint64_t total) {
  auto n = consultar_enteros(s.conexion(), sql_perfil(tabla, columna), kItems);
  if (!n) return n.fallo();
  PerfilColumna p;
  p.nombre = std::string(columna);
  p.total = total;
  completar_perfil(p, *n);
  auto e = leer_textos(s.conexion(), sql_ejemplos(tabla, columna));
  if (!e) return e.fallo();
  p.ejemplos = std::move(*e);
  return p;
}

Resultado<PerfilTabla> perfilar_tabla(const Sesion& s, std::string_view id) {
  PerfilTabla t;
  std::vector<std::string> columnas;
  if (const std::string* etiqueta = s.de_trabajo.etiqueta(id)) {
    auto v = vista_previa(s, id, 0);
    if (!v) return v.fallo();
    t.id = std::string(id);
    t.nombre = *etiqueta;
    t.filas = v->total;
    columnas = std::move(v->columnas);
  } else {
    const Tabla* tb = s.buscar(id);
    if (!tb) return fallo("No open file with id " + std::string(id) + ".");
    t.id = tb->id;
    t.nombre = tb->nombre;
    t.filas = tb->filas;
    columnas = tb->columnas;
  }
  t.columnas.reserve(columnas.size());
  for (const auto& c : columnas) {
    auto p = perfilar_columna(s, t.id, c, t.filas);
    if (!p) return p.fallo();
    t.columnas.push_back(std::move(*p));
  }
  return t;
}

}  // namespace hk
