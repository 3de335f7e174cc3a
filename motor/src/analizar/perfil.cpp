/*
 * Measures what the values of a table's columns look like and names a type for each column from
 * the counts. SQL text is built first, in one of two forms: a batch statement over the native
 * functions, or a plain aggregate with regular expressions for a single column. Both end in the
 * same eighteen numbers in the same order, from which the profile's counts, date order, type and
 * description are filled. The batch form is tried first, and a batch that fails is run again
 * column by column.
 */
#include "analizar/perfil.h"

#include <algorithm>
#include <cmath>

#include "analizar/formas_nativas.h"
#include "base/consultas.h"
#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "leer/vista_previa.h"

namespace hk {

namespace {

// The shape patterns, each applied as a full match.
constexpr std::string_view kPatrones[] = {
    "[+-]?\\d+",                                               // enteros
    "0\\d+",                                                   // ceros
    "[+-]?\\d*\\.\\d+",                                        // decimales
    "[+-]?\\d+\\.0+",                                          // decimal_cero
    "[+-]?\\d{1,3}(,\\d{3})+(\\.\\d+)?",                       // miles
    "[+-]?\\d+(\\.\\d+)?[eE][+-]?\\d+",                        // cientifica
    "\\d{4}-\\d{2}-\\d{2}([ T].*)?",                           // fecha_iso
    "\\d{1,2}/\\d{1,2}/\\d{2,4}",                              // fecha_us
    "\\d{1,2}-\\d{1,2}-\\d{4}|\\d{1,2}-[A-Za-z]{3}-\\d{2,4}",  // fecha_otra
};

// The separators are matched one by one, so 1/2-2024 passes too; the year has two or four digits,
// not three. Groups 1 and 2 are the numbers later compared with 12.
constexpr std::string_view kFormaDiaMes = "^(\\d{1,2})[/-](\\d{1,2})[/-](\\d{2}|\\d{4})$";

// Filled values, distinct values, the nine patterns, yes/no, spaces, two case tests and three date
// counts: 2 + 9 + 1 + 1 + 2 + 3. The position of each number is its only label, so a new item has
// to be added in both SQL forms and in `completar_perfil`.
constexpr size_t kItems = 18;

// A batch profiles this many columns at most, and at most about this many cells, so that the
// distinct-value tables the database builds at once stay in proportion to one column's.
constexpr size_t kColumnasPorLote = 64;
constexpr uint64_t kCeldasPorLote = 4'000'000;

// Compared with the lower-cased value, so the words here must stay in lower case.
constexpr std::string_view kPalabrasSiNo = "('true','false','yes','no','y','n','si','sí')";

// `c` goes into the SQL as it is, so it must come already quoted. The cast lets a column that is
// not text be trimmed, and NULLIF makes a blank value null, so the counts skip it like a missing
// one.
std::string valor_limpio(std::string_view c) { return "NULLIF(trim(CAST(" + std::string(c) + " AS VARCHAR)), '')"; }

// The eighteen aggregate items of one column.
std::string items_perfil(std::string_view columna) {
  std::string c = comillas(columna);
  std::string v = valor_limpio(c);
  std::string s = "count(" + v + "), count(DISTINCT " + v + ")";
  for (auto p : kPatrones) s += ", count_if(regexp_full_match(" + v + ", '" + std::string(p) + "'))";
  s += ", count_if(lower(" + v + ") IN " + std::string(kPalabrasSiNo) + ")";
  // Tests the raw column, since the trimmed value could no longer show its outer spaces. A value
  // of spaces alone counts here although the first item leaves it out.
  s += ", count_if(" + c + " IS NOT NULL AND " + c + " <> trim(" + c + "))";
  // Differing from its upper form means that a value holds a lower-case letter: "Abc" counts in
  // this item and the next, "ABC" only in the next, "12" in neither.
  s += ", count_if(" + v + " <> upper(" + v + "))";
  s += ", count_if(" + v + " <> lower(" + v + "))";
  for (const auto& e : conteos_dia_primero(v)) s += ", " + e;
  return s;
}

// The items of column i of a batch over the trimmed value v and the shape mask m of the inner
// query: the distinct count, and the counting aggregate, which takes for a value with other
// bytes than ASCII its yes/no word and its case from the database's lower and upper.
// The distinct count: up to `kFilasLista` rows, of a list of the values, which costs less to set
// up than a distinct aggregate; above, of a grouping of the column's values in a subquery of its
// own, which the database runs faster than a distinct aggregate.
constexpr uint64_t kFilasLista = 2048;

// Relies on the aliases v0, m0, v1, m1 and so on that `sql_perfil_lote` gives in its inner query.
std::string items_lote(std::string_view tabla, std::string_view columna, size_t i, bool en_lista) {
  std::string n = std::to_string(i);
  std::string v = "v" + n, m = "m" + n;
  // The subquery reads the whole table by itself and knows nothing of an outer GROUP BY, so a
  // grouped query must ask for the list.
  std::string s = en_lista ? "list_unique(list(" + v + "))"
                           : "(SELECT count(x) FROM (SELECT DISTINCT " + std::string(kFuncionRecorte) + "(" +
                                 comillas(columna) + ") AS x FROM " + comillas(tabla) + "))";
  // The third argument is a sum of bits: "Sí" gives 1 + 2 + 4 = 7, being a yes/no word that
  // differs from both its upper and lower forms, while "año" gives 2. A purely ASCII value gets
  // null there, as the outer CASE has no ELSE.
  s += ", " + std::string(kFuncionConteos) + "(" + m + ", " + v + ", CASE WHEN (" + m + " & " +
       std::to_string(kNoAscii) + ") <> 0 THEN (CASE WHEN lower(" + v + ") IN " + std::string(kPalabrasSiNo) +
       " THEN " + std::to_string(kExtraSiNo) + " ELSE 0 END) + (CASE WHEN " + v + " <> upper(" + v + ") THEN " +
       std::to_string(kExtraMinusculas) + " ELSE 0 END) + (CASE WHEN " + v + " <> lower(" + v + ") THEN " +
       std::to_string(kExtraMayusculas) + " ELSE 0 END) END)";
  return s;
}

constexpr size_t kItemsLote = 2;

// Halves round away from zero, and each share is rounded alone: three equal thirds show as 33, 33
// and 33.
long long porcentaje(double parte) { return std::llround(parte * 100.0); }

// Sets the column's type and the description shown for it.
void fijar_tipo(PerfilColumna& p, std::string tipo, std::string descripcion) {
  p.tipo = std::move(tipo);
  p.descripcion = std::move(descripcion);
}

// The tests run from the narrowest type to the widest and the first that holds wins, so their
// order matters. `f` is the number of filled values, and `p.formas` and `p.orden_fecha` must be
// set before the call.
void decidir_tipo(PerfilColumna& p, uint64_t f) {
  const FormasColumna& m = p.formas;
  if (f == 0) {
    fijar_tipo(p, "empty", "Empty");
    return;
  }
  double F = static_cast<double>(f);
  auto parte = [F](uint64_t n) { return static_cast<double>(n) / F; };
  // A value such as 007 counts in both `enteros` and `ceros`, so a single one turns the whole
  // column into a code, whose zeros a number would lose.
  if (parte(m.enteros) >= 0.95) {
    if (m.ceros == 0) {
      fijar_tipo(p, "integer", "Whole number");
    } else {
      fijar_tipo(p, "code", "Whole number with leading zeros (e.g. 00123)");
    }
    return;
  }
  if (parte(m.enteros + m.decimales) >= 0.95) {
    // Each value in `decimal_cero` is also in `decimales`; equal counts therefore mean that no
    // decimal has a fraction other than zeros.
    if (m.decimal_cero > 0 && m.decimal_cero == m.decimales) {
      fijar_tipo(p, "integer", "Whole number saved as decimal (e.g. 123.0)");
    } else {
      fijar_tipo(p, "decimal", "Decimal number");
    }
    return;
  }
  // No value matches two of these four patterns, so the sum counts none twice. Reaching the 95%
  // only here means that `miles` or `cientifica` is above 0, so `con` is never left empty.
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
    // On a tie the slash dates keep the lead over the ISO ones, but the other formats take it: 40,
    // 40 and 20 give the slash label, 40, 20 and 40 "other formats".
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
    fijar_tipo(p, "date",
               lider == fechas ? "Date (" + etiqueta + ")" : "Date, mixed formats (mostly " + etiqueta + ")");
    return;
  }
  if (parte(m.si_no) >= 0.95) {
    fijar_tipo(p, "yesno", "Yes / No");
    return;
  }
  // With 100 filled values, 30 numbers and 10 dates give "30% numbers, 10% dates, 60% text".
  // Exactly 5% still counts as plain text.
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

// A negative count cast straight to unsigned would turn into a huge one.
uint64_t no_negativo(int64_t n) { return n < 0 ? 0 : static_cast<uint64_t>(n); }

// Fills the counts, kind and date order of a profile from its eighteen numbers.
void completar_perfil(PerfilColumna& p, const std::vector<int64_t>& n) {
  uint64_t f = no_negativo(n[0]);
  p.vacias = p.total >= f ? p.total - f : 0;
  p.distintos = no_negativo(n[1]);
  // Follows the order of the SQL items: entry 0 takes n[2] and the last of the thirteen takes
  // n[14], leaving n[15] to n[17] for the dates.
  uint64_t* destinos[] = {&p.formas.enteros,    &p.formas.ceros,      &p.formas.decimales, &p.formas.decimal_cero,
                          &p.formas.miles,      &p.formas.cientifica, &p.formas.fecha_iso, &p.formas.fecha_us,
                          &p.formas.fecha_otra, &p.formas.si_no,      &p.formas.espacios,  &p.formas.minusculas,
                          &p.formas.mayusculas};
  for (size_t i = 0; i < std::size(destinos); ++i) *destinos[i] = no_negativo(n[2 + i]);
  p.formas.dia_primero = no_negativo(n[16]);
  p.formas.mes_primero = no_negativo(n[17]);
  // Must come before `decidir_tipo`, which reads the date order to word the description.
  p.orden_fecha = orden_fecha_de(n[15], n[16], n[17]);
  decidir_tipo(p, f);
}

}  // namespace

std::string sql_perfil_lote(std::string_view tabla, const std::vector<std::string>& columnas, uint64_t filas,
                            std::string_view grupo) {
  std::string g = grupo.empty() ? std::string() : comillas(grupo);
  std::string crudos = g, items = g;
  for (size_t i = 0; i < columnas.size(); ++i) {
    std::string n = std::to_string(i);
    std::string c = comillas(columnas[i]);
    // Both lists start with the group column or empty and grow together, so one test gives the
    // comma for both.
    std::string coma = crudos.empty() ? "" : ", ";
    crudos += coma + std::string(kFuncionRecorte) + "(" + c + ") AS v" + n + ", " + std::string(kFuncionFormas) + "(" +
              c + ") AS m" + n;
    items += coma + items_lote(tabla, columnas[i], i, filas <= kFilasLista || !g.empty());
  }
  std::string sql = "SELECT " + items + " FROM (SELECT " + crudos + " FROM " + comillas(tabla) + ")";
  if (!g.empty()) sql += " GROUP BY " + g + " ORDER BY " + g;
  return sql;
}

std::string sql_items_perfil(std::string_view columna) { return items_perfil(columna); }

std::string sql_perfil(std::string_view tabla, std::string_view columna) {
  return "SELECT " + items_perfil(columna) + " FROM " + comillas(tabla);
}

// Without an ORDER BY, which three values come back is up to the database.
std::string sql_ejemplos(std::string_view tabla, std::string_view columna) {
  std::string v = valor_limpio(comillas(columna));
  return "SELECT DISTINCT " + v + " AS x FROM " + comillas(tabla) + " WHERE " + v + " IS NOT NULL LIMIT 3";
}

// `v` is pasted in several times, so it must be a complete SQL expression. 25/12/2024 adds to the
// first and second counts, 12/25/2024 to the first and third, and 03/04/2024 to the first alone.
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

// Counts of 5, 3 and 1 give "DMY"; 5, 0 and 0 "ambiguous"; 5, 0 and 2 "MDY", as does a tie above
// zero.
std::optional<std::string> orden_fecha_de(int64_t forma, int64_t primero_mayor, int64_t segundo_mayor) {
  if (forma == 0) return std::nullopt;
  if (primero_mayor > segundo_mayor) return std::string("DMY");
  if (segundo_mayor == 0) return std::string("ambiguous");
  return std::string("MDY");
}

Resultado<PerfilColumna> perfilar_columna_sola(const Sesion& s, std::string_view tabla, std::string_view columna,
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

namespace {

// One statement for a batch of columns; a failing statement gives its failure back.
Resultado<std::vector<PerfilColumna>> perfilar_lote(const Sesion& s, std::string_view tabla,
                                                    const std::vector<std::string>& columnas, uint64_t total) {
  auto fila = primera_fila(s.conexion(), sql_perfil_lote(tabla, columnas, total));
  if (!fila) return fila.fallo();
  if (!*fila || (*fila)->columnas() != columnas.size() * kItemsLote) return fallo("the profile query answered no row");
  // Refers into `fila`, which has to stay alive while the columns are read.
  Cursor& c = **fila;
  std::vector<PerfilColumna> r;
  r.reserve(columnas.size());
  // Shared by all columns of the batch; each turn rewrites all eighteen places, so nothing carries
  // over.
  std::vector<int64_t> n(kItems);
  for (size_t i = 0; i < columnas.size(); ++i) {
    const uint64_t base = i * kItemsLote;
    auto distintos = engine_row_get_opt_i64(c, base);
    if (!distintos) return distintos.fallo();
    ConteosColumna k;
    if (c.es_nulo(base + 1) || !leer_conteos(c.texto_crudo(base + 1), k))
      return fallo("the profile query answered no counts");
    n[0] = static_cast<int64_t>(k.n[0]);
    n[1] = distintos->value_or(0);
    // Shifts by one to leave place 1 to the distinct count: k.n[1] goes to n[2] and k.n[16] to
    // n[17].
    for (size_t j = 1; j < k.n.size(); ++j) n[j + 1] = static_cast<int64_t>(k.n[j]);
    PerfilColumna p;
    p.nombre = columnas[i];
    p.total = total;
    completar_perfil(p, n);
    p.ejemplos = std::move(k.ejemplos);
    r.push_back(std::move(p));
  }
  return r;
}

}  // namespace

Resultado<std::vector<PerfilColumna>> perfilar_columnas(const Sesion& s, std::string_view tabla,
                                                        const std::vector<std::string>& columnas, uint64_t total) {
  // A million rows give batches of 4 columns, ten thousand give 400, cut to 64, and ten million
  // give 0, raised to 1 so that the loop advances. An empty table counts as one row to avoid
  // dividing by zero.
  const size_t por_lote = std::clamp<uint64_t>(kCeldasPorLote / std::max<uint64_t>(total, 1), 1, kColumnasPorLote);
  std::vector<PerfilColumna> r;
  r.reserve(columnas.size());
  for (size_t desde = 0; desde < columnas.size(); desde += por_lote) {
    std::vector<std::string> lote(
        columnas.begin() + static_cast<std::ptrdiff_t>(desde),
        columnas.begin() + static_cast<std::ptrdiff_t>(std::min(columnas.size(), desde + por_lote)));
    auto p = perfilar_lote(s, tabla, lote, total);
    if (p) {
      for (auto& x : *p) r.push_back(std::move(x));
      continue;
    }
    // The batch failed: profile its columns one by one, so that the first failing column ends
    // the whole profile with its own statement's error.
    for (const auto& c : lote) {
      // If every column succeeds alone, the loop goes on with the next batch and the results keep
      // the order of `columnas`.
      auto una = perfilar_columna_sola(s, tabla, c, total);
      if (!una) return una.fallo();
      r.push_back(std::move(*una));
    }
  }
  return r;
}

Resultado<PerfilColumna> perfilar_columna(const Sesion& s, std::string_view tabla, std::string_view columna,
                                          uint64_t total) {
  auto r = perfilar_columnas(s, tabla, {std::string(columna)}, total);
  if (!r) return r.fallo();
  // One column was asked for, so a successful answer holds exactly one profile.
  return std::move(r->front());
}

Resultado<PerfilTabla> perfilar_tabla(const Sesion& s, std::string_view id) {
  PerfilTabla t;
  std::vector<std::string> columnas;
  // A table of work is looked up first, so it wins over an open table with the same id.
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
  // The id, not the display name, is the table name used in the SQL.
  auto p = perfilar_columnas(s, t.id, columnas, t.filas);
  if (!p) return p.fallo();
  t.columnas = std::move(*p);
  return t;
}

}  // namespace hk
