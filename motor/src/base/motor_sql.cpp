/*
 * Wraps DuckDB's C API in owning objects and failure values. A statement is prepared, bound if it
 * has parameters and executed into a streaming cursor, which holds one chunk at a time and lends
 * its column pointers to the cell readers. Those readers need a cursor standing on a row, so a
 * successful step must come first. Writing goes the other way, through an appender fed by values
 * or by whole text chunks, and a transaction rolls back unless it is confirmed. Text bound for a C
 * string is checked for NUL first, and text read out is repaired to UTF-8.
 */
#include "base/motor_sql.h"
#include "base/guardas.h"

#include <charconv>
#include <cstring>

#include "base/errores_motor.h"
#include "base/unicode.h"

namespace hk {

namespace {

// __extension__ keeps pedantic builds from complaining about the non-standard 128-bit types.
__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

// The failure of a statement: its result carries the error's type.
Fallo fallo_db(duckdb_result* res) { return fallo_del_motor(duckdb_result_error_type(res), duckdb_result_error(res)); }

}  // namespace

std::string engine_error_to_text(const char* mensaje) {
  return mensaje ? utf8_reparar(mensaje) : std::string("Unknown error");
}

// The C API reads SQL and names up to the first NUL, so a text holding one would be cut short
// without notice. The position counts bytes from zero: a NUL right after "a" is reported at 1.
Resultado<void> sin_nul(std::string_view texto) {
  auto pos = texto.find('\0');
  if (pos != std::string_view::npos)
    return fallo("nul byte found in provided data at position: " + std::to_string(pos));
  return exito();
}

Resultado<void> engine_execute_batch(duckdb_connection con, std::string_view sql) {
  HK_PROBAR(sin_nul(sql));
  std::string texto(sql);
  // The guard frees the result after a failure too, but only once fallo_db has read the error out
  // of it.
  ResultadoDb res;
  if (duckdb_query(con, texto.c_str(), &res.r) == DuckDBError) return fallo_db(&res.r);
  return exito();
}

Sentencia& Sentencia::operator=(Sentencia&& o) noexcept {
  if (this != &o) {
    if (p_) duckdb_destroy_prepare(&p_);
    p_ = o.p_;
    o.p_ = nullptr;
  }
  return *this;
}

Sentencia::~Sentencia() {
  if (p_) duckdb_destroy_prepare(&p_);
}

// Prepares the last statement of the text and runs those before it on the way. With "CREATE TABLE
// t(x INT); SELECT x FROM t", n is 2: the first is executed at i = 0 and the second is returned at
// i = 1. They are prepared one by one because a later statement may need what an earlier one
// creates. When a later one fails, the earlier ones have already run.
Resultado<Sentencia> engine_prepare(duckdb_connection con, std::string_view sql) {
  HK_PROBAR(sin_nul(sql));
  std::string texto(sql);
  duckdb_extracted_statements ext = nullptr;
  idx_t n = duckdb_extract_statements(con, texto.c_str(), &ext);
  // Holds a reference to `ext` and frees it on every return below. The error text read from `ext`
  // is turned into a failure before this guard runs.
  struct Extraidas {
    duckdb_extracted_statements& e;
    ~Extraidas() { duckdb_destroy_extracted(&e); }
  } guarda{ext};
  // Zero statements means either a parse error, which has a message, or a text with nothing to
  // run, which has none.
  if (n == 0) {
    const char* err = duckdb_extract_statements_error(ext);
    return err ? fallo_del_motor(err) : fallo("No statement to prepare", TipoFallo::motor);
  }
  for (idx_t i = 0; i < n; ++i) {
    duckdb_prepared_statement p = nullptr;
    bool fallo_prep = duckdb_prepare_extracted_statement(con, ext, i, &p) == DuckDBError;
    // Takes ownership before the outcome is looked at, since a failed prepare also leaves a handle
    // to destroy, and its error message is read from that handle.
    Sentencia s(p);
    if (fallo_prep) return fallo_del_motor(duckdb_prepare_error(p));
    if (i + 1 == n) return s;
    ResultadoDb res;
    if (duckdb_execute_prepared(s.get(), &res.r) == DuckDBError) return fallo_db(&res.r);
  }
  return fallo("No statement to prepare");
}

// Parameter indices start at 1, as in DuckDB. A NUL is refused here although the length is passed,
// unlike in the appender, which keeps it.
Resultado<void> engine_bind_text(Sentencia& s, uint64_t indice, std::string_view texto) {
  HK_PROBAR(sin_nul(texto));
  if (duckdb_bind_varchar_length(s.get(), indice, texto.data(), texto.size()) == DuckDBError)
    return fallo_del_motor(duckdb_prepare_error(s.get()));
  return exito();
}

Resultado<void> engine_bind_text_first(Sentencia& s, std::string_view texto) { return engine_bind_text(s, 1, texto); }

// Executes with streaming, so rows are fetched chunk by chunk as the cursor advances. Column types
// are read once here; the data and validity pointers stay null until siguiente loads a chunk.
Resultado<Cursor> abrir_cursor(Sentencia& s) {
  Cursor c;
  bool error = duckdb_execute_prepared_streaming(s.get(), &c.res_) == DuckDBError;
  // The cursor frees the result on every road from here, a failed one too.
  c.vivo_ = true;
  if (error) return fallo_db(&c.res_);
  c.ncol_ = duckdb_column_count(&c.res_);
  c.tipos_.resize(c.ncol_);
  for (uint64_t i = 0; i < c.ncol_; ++i) c.tipos_[i] = duckdb_column_type(&c.res_, i);
  c.datos_.assign(c.ncol_, nullptr);
  c.validez_.assign(c.ncol_, nullptr);
  return c;
}

// Takes only statements without parameters and fails before running anything otherwise. A
// statement with bound values goes through engine_statement_execute, which makes no such check.
Resultado<Cursor> engine_query(Sentencia& s) {
  idx_t necesarios = duckdb_nparams(s.get());
  if (necesarios > 0)
    return fallo("Wrong number of parameters passed to query. Got 0, needed " + std::to_string(necesarios));
  return abrir_cursor(s);
}

Resultado<Cursor> engine_statement_execute(Sentencia& s) { return abrir_cursor(s); }

// Goes through the assignment, which first frees what the target holds, so the members' initial
// values must say that it holds nothing.
Cursor::Cursor(Cursor&& o) noexcept { *this = std::move(o); }

Cursor& Cursor::operator=(Cursor&& o) noexcept {
  if (this == &o) return *this;
  liberar_chunk();
  if (vivo_) duckdb_destroy_result(&res_);
  res_ = o.res_;
  vivo_ = o.vivo_;
  ncol_ = o.ncol_;
  tipos_ = std::move(o.tipos_);
  chunk_ = o.chunk_;
  filas_chunk_ = o.filas_chunk_;
  fila_ = o.fila_;
  fin_ = o.fin_;
  // These pointers lead into the chunk's own memory, which changes owner but not place, so they
  // stay valid after the move.
  datos_ = std::move(o.datos_);
  validez_ = std::move(o.validez_);
  // The source gives up the result and the chunk, so each is destroyed once, by the new owner.
  o.vivo_ = false;
  o.chunk_ = nullptr;
  return *this;
}

Cursor::~Cursor() {
  liberar_chunk();
  if (vivo_) duckdb_destroy_result(&res_);
}

void Cursor::liberar_chunk() {
  if (chunk_) duckdb_destroy_data_chunk(&chunk_);
  chunk_ = nullptr;
}

// Steps to the next row, loading a new chunk when the current one is used up. With 3 rows in the
// chunk, fila_ goes 0, 1, 2; then 2 + 1 < 3 is false and the next chunk is fetched. Loading frees
// the old chunk, which ends every text view taken from it.
Resultado<bool> Cursor::siguiente() {
  if (!vivo_ || fin_) return false;
  if (chunk_ && fila_ + 1 < filas_chunk_) {
    ++fila_;
    return true;
  }
  for (;;) {
    liberar_chunk();
    chunk_ = duckdb_fetch_chunk(res_);
    if (!chunk_) {
      // A null chunk means the end or an error, and only the result's error text tells them apart.
      // Marking the end first makes later calls answer false instead of fetching again, also after
      // an error.
      fin_ = true;
      if (duckdb_result_error(&res_)) return fallo_db(&res_);
      return false;
    }
    filas_chunk_ = duckdb_data_chunk_get_size(chunk_);
    // An empty chunk is not the end: the loop frees it and fetches another.
    if (filas_chunk_ == 0) continue;
    for (uint64_t i = 0; i < ncol_; ++i) {
      duckdb_vector v = duckdb_data_chunk_get_vector(chunk_, i);
      datos_[i] = duckdb_vector_get_data(v);
      validez_[i] = duckdb_vector_get_validity(v);
    }
    fila_ = 0;
    return true;
  }
}

// DuckDB gives no validity mask when a vector has no NULLs, so a null pointer here means that each
// row is valid.
bool Cursor::es_nulo(uint64_t col) const {
  return validez_[col] && !duckdb_validity_row_is_valid(validez_[col], fila_);
}

// Short strings lie inside the duckdb_string_t itself, so the view must point at the element in
// the chunk and not at a local copy. It lasts until the cursor loads another chunk or goes. The
// cast only serves the C function, which takes a pointer to non-const.
std::string_view Cursor::texto_crudo(uint64_t col) const {
  auto* s = const_cast<duckdb_string_t*>(static_cast<const duckdb_string_t*>(datos_[col]) + fila_);
  return {duckdb_string_t_data(s), duckdb_string_t_length(*s)};
}

std::vector<std::string> engine_column_names(const Cursor& c) {
  std::vector<std::string> nombres;
  nombres.reserve(c.ncol_);
  auto* res = const_cast<duckdb_result*>(&c.res_);
  for (uint64_t i = 0; i < c.ncol_; ++i) {
    const char* n = duckdb_column_name(res, i);
    nombres.push_back(n ? utf8_reparar(n) : std::string());
  }
  return nombres;
}

namespace {

// Copies the bytes out, which needs no aligned or typed pointer. `T` must have the width the
// column stores, because it also sets the stride between rows.
template <class T>
T leer(const void* base, uint64_t fila) {
  T v;
  std::memcpy(&v, static_cast<const char*>(base) + fila * sizeof(T), sizeof(T));
  return v;
}

// Writes the shortest form that reads back as the same double, with ".0" added when it would look
// like a whole number: 3 becomes "3.0". An exponent, or the "n" of "inf" and "nan", leaves it as
// it is.
std::string doble_depuracion(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".eIn") == std::string::npos) s += ".0";
  return s;
}

std::string hugeint_texto(duckdb_hugeint h) {
  i128 v = (static_cast<i128>(h.upper) << 64) | h.lower;
  bool neg = v < 0;
  // Negating the lowest value directly would overflow, so 1 is added before the negation and given
  // back in unsigned arithmetic: for -5, -(-5 + 1) is 4, and 4 + 1 is 5.
  u128 u = neg ? static_cast<u128>(-(v + 1)) + 1 : static_cast<u128>(v);
  std::string s;
  // The body runs at least once, so zero gives "0" and not an empty text.
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u);
  if (neg) s.insert(s.begin(), '-');
  return s;
}

}  // namespace

// Answers nothing for NULL, for a column out of range and for a cursor that is not on a row, so a
// caller cannot tell these apart.
std::optional<std::string> texto_de_celda(const Cursor& fila, uint64_t i) {
  if (i >= fila.columnas() || !fila.en_fila()) return std::nullopt;
  if (fila.es_nulo(i)) return std::nullopt;
  const void* d = fila.datos(i);
  uint64_t r = fila.fila_en_chunk();
  // Text comes out bare and other types carry a tag: a BIGINT 5 gives "BigInt(5)". Dates and times
  // show the stored count, not a calendar form, and a type without a case shows only its type
  // number, not its value.
  switch (fila.tipo(i)) {
    case DUCKDB_TYPE_VARCHAR: return utf8_reparar(fila.texto_crudo(i));
    case DUCKDB_TYPE_BOOLEAN: return std::string("Boolean(") + (leer<bool>(d, r) ? "true" : "false") + ")";
    case DUCKDB_TYPE_TINYINT: return "TinyInt(" + std::to_string(leer<int8_t>(d, r)) + ")";
    case DUCKDB_TYPE_SMALLINT: return "SmallInt(" + std::to_string(leer<int16_t>(d, r)) + ")";
    case DUCKDB_TYPE_INTEGER: return "Int(" + std::to_string(leer<int32_t>(d, r)) + ")";
    case DUCKDB_TYPE_BIGINT: return "BigInt(" + std::to_string(leer<int64_t>(d, r)) + ")";
    case DUCKDB_TYPE_UTINYINT: return "UTinyInt(" + std::to_string(leer<uint8_t>(d, r)) + ")";
    case DUCKDB_TYPE_USMALLINT: return "USmallInt(" + std::to_string(leer<uint16_t>(d, r)) + ")";
    case DUCKDB_TYPE_UINTEGER: return "UInt(" + std::to_string(leer<uint32_t>(d, r)) + ")";
    case DUCKDB_TYPE_UBIGINT: return "UBigInt(" + std::to_string(leer<uint64_t>(d, r)) + ")";
    // The float is widened to double before printing, so 0.1f shows the digits of its exact double
    // value and not "0.1".
    case DUCKDB_TYPE_FLOAT: return "Float(" + doble_depuracion(leer<float>(d, r)) + ")";
    case DUCKDB_TYPE_DOUBLE: return "Double(" + doble_depuracion(leer<double>(d, r)) + ")";
    case DUCKDB_TYPE_HUGEINT: return "HugeInt(" + hugeint_texto(leer<duckdb_hugeint>(d, r)) + ")";
    case DUCKDB_TYPE_DATE: return "Date32(" + std::to_string(leer<int32_t>(d, r)) + ")";
    case DUCKDB_TYPE_TIMESTAMP: return "Timestamp(Microsecond, " + std::to_string(leer<int64_t>(d, r)) + ")";
    case DUCKDB_TYPE_TIME: return "Time64(Microsecond, " + std::to_string(leer<int64_t>(d, r)) + ")";
    case DUCKDB_TYPE_BLOB: return "Blob(" + utf8_reparar(fila.texto_crudo(i)) + ")";
    default: return std::string("Value(") + std::to_string(static_cast<int>(fila.tipo(i))) + ")";
  }
}

Resultado<int64_t> engine_row_get_i64(const Cursor& c, uint64_t col) {
  auto v = engine_row_get_opt_i64(c, col);
  if (!v) return v.fallo();
  if (!*v) return fallo("Invalid column type: NULL where a whole number was expected");
  return **v;
}

// Widens each whole-number type to 64 bits and keeps NULL apart from a failure. The column is
// checked here but not the row: the cursor must already stand on one.
Resultado<std::optional<int64_t>> engine_row_get_opt_i64(const Cursor& c, uint64_t col) {
  if (col >= c.columnas()) return fallo("Invalid column index " + std::to_string(col));
  if (c.es_nulo(col)) return std::optional<int64_t>();
  const void* d = c.datos(col);
  uint64_t r = c.fila_en_chunk();
  switch (c.tipo(col)) {
    case DUCKDB_TYPE_BIGINT: return std::optional<int64_t>(leer<int64_t>(d, r));
    case DUCKDB_TYPE_INTEGER: return std::optional<int64_t>(leer<int32_t>(d, r));
    case DUCKDB_TYPE_SMALLINT: return std::optional<int64_t>(leer<int16_t>(d, r));
    case DUCKDB_TYPE_TINYINT: return std::optional<int64_t>(leer<int8_t>(d, r));
    case DUCKDB_TYPE_UINTEGER: return std::optional<int64_t>(leer<uint32_t>(d, r));
    case DUCKDB_TYPE_USMALLINT: return std::optional<int64_t>(leer<uint16_t>(d, r));
    case DUCKDB_TYPE_UTINYINT: return std::optional<int64_t>(leer<uint8_t>(d, r));
    case DUCKDB_TYPE_UBIGINT: {
      uint64_t v = leer<uint64_t>(d, r);
      // A value above INT64_MAX fails here; the cast below would turn it negative.
      if (v > static_cast<uint64_t>(INT64_MAX))
        return fallo("Invalid column type: value out of range for a 64-bit integer");
      return std::optional<int64_t>(static_cast<int64_t>(v));
    }
    case DUCKDB_TYPE_HUGEINT: {
      auto h = leer<duckdb_hugeint>(d, r);
      // The upper half carries the sign and the lower is unsigned: upper -1 with all lower bits
      // set is -1, which fits, while upper 1 with lower 0 is 2^64 and is refused.
      i128 v = (static_cast<i128>(h.upper) << 64) | h.lower;
      if (v > INT64_MAX || v < INT64_MIN) return fallo("Invalid column type: value out of range for a 64-bit integer");
      return std::optional<int64_t>(static_cast<int64_t>(v));
    }
    default: return fallo("Invalid column type: a whole number was expected");
  }
}

// Reads DOUBLE and FLOAT only: whole numbers and decimals are refused, not converted, so the query
// must cast them.
Resultado<double> engine_row_get_f64(const Cursor& c, uint64_t col) {
  if (col >= c.columnas()) return fallo("Invalid column index " + std::to_string(col));
  if (c.es_nulo(col)) return fallo("Invalid column type: NULL where a number was expected");
  if (c.tipo(col) == DUCKDB_TYPE_DOUBLE) return leer<double>(c.datos(col), c.fila_en_chunk());
  if (c.tipo(col) == DUCKDB_TYPE_FLOAT) return static_cast<double>(leer<float>(c.datos(col), c.fila_en_chunk()));
  return fallo("Invalid column type: a number was expected");
}

Resultado<std::string> engine_row_get_text_first(const Cursor& c) {
  auto v = engine_row_get_opt_text(c, 0);
  if (!v) return v.fallo();
  if (!*v) return fallo("Invalid column type: NULL where a text was expected");
  return std::move(**v);
}

// Does not turn other types into text; texto_de_celda is the reader that accepts them.
Resultado<std::optional<std::string>> engine_row_get_opt_text(const Cursor& c, uint64_t col) {
  if (col >= c.columnas()) return fallo("Invalid column index " + std::to_string(col));
  if (c.es_nulo(col)) return std::optional<std::string>();
  if (c.tipo(col) != DUCKDB_TYPE_VARCHAR) return fallo("Invalid column type: a text was expected");
  return std::optional<std::string>(utf8_reparar(c.texto_crudo(col)));
}

// Reads the first cell of the first row and ignores further rows. No row and a NULL cell are both
// failures, unlike in consultar_enteros, where they count as 0.
Resultado<int64_t> engine_query_row_i64(duckdb_connection con, std::string_view sql) {
  auto s = engine_prepare(con, sql);
  if (!s) return s.fallo();
  auto c = engine_query(*s);
  if (!c) return c.fallo();
  auto hay = c->siguiente();
  if (!hay) return hay.fallo();
  if (!*hay) return fallo("Query returned no rows");
  return engine_row_get_i64(*c, 0);
}

// An empty optional means the rows have ended. A NULL text is passed on as an empty string, while
// a NULL number is a failure.
Resultado<std::optional<std::pair<std::string, int64_t>>> engine_rows_next_text_i64(Cursor& c) {
  using R = std::optional<std::pair<std::string, int64_t>>;
  auto hay = c.siguiente();
  if (!hay) return hay.fallo();
  if (!*hay) return R();
  auto t = engine_row_get_opt_text(c, 0);
  if (!t) return t.fallo();
  auto n = engine_row_get_i64(c, 1);
  if (!n) return n.fallo();
  return R(std::pair<std::string, int64_t>(t->value_or(std::string()), *n));
}

// The guard is made only after BEGIN succeeds, so a failed BEGIN causes no rollback of a
// transaction that someone else opened on this connection.
Resultado<Transaccion> engine_begin(duckdb_connection con) {
  HK_PROBAR(engine_execute_batch(con, "BEGIN TRANSACTION"));
  return Transaccion(con);
}

Transaccion::~Transaccion() {
  if (con_) (void)engine_execute_batch(con_, "ROLLBACK");
}

Resultado<void> Transaccion::confirmar() {
  duckdb_connection con = con_;
  // Cleared before anything can fail, so the destructor does not roll back a second time.
  con_ = nullptr;
  // A statement that failed inside aborts the transaction, and COMMIT then rolls it back and
  // answers as if it were done: a statement run first tells which it is.
  auto r = engine_execute_batch(con, "SELECT 1");
  if (r) r = engine_execute_batch(con, "COMMIT");
  // The rollback's own outcome is dropped, so the caller gets the failure that caused it.
  if (!r) (void)engine_execute_batch(con, "ROLLBACK");
  return r;
}

Apendice::~Apendice() {
  if (a_) duckdb_appender_destroy(&a_);
}

void Apendice::descartar() {
  // The database puts an appender's rows into its table when the appender is closed, and only
  // at the end of a row: one value more leaves a row begun that never ends, and nothing goes in.
  if (a_) (void)duckdb_append_null(a_);
}

Resultado<Apendice> engine_appender_create(duckdb_connection con, std::string_view tabla) {
  HK_PROBAR(sin_nul(tabla));
  std::string nombre(tabla);
  Apendice a;
  if (duckdb_appender_create(con, "main", nombre.c_str(), &a.a_) == DuckDBError) {
    // A failed creation can still leave an appender that holds the message; `a` owns it and frees
    // it after the text has been read.
    const char* err = a.a_ ? duckdb_appender_error(a.a_) : nullptr;
    return err ? fallo_del_motor(err) : fallo("Table \"" + nombre + "\" could not be found", TipoFallo::motor);
  }
  a.columnas_ = duckdb_appender_column_count(a.a_);
  return a;
}

namespace {

// The message belongs to the error data, so the failure is built, with its own copy of the text,
// before that data is destroyed.
Fallo fallo_apendice(const Apendice& a) {
  duckdb_error_data e = duckdb_appender_error_data(a.get());
  Fallo f = fallo_del_motor(duckdb_error_data_error_type(e), duckdb_error_data_message(e));
  duckdb_destroy_error_data(&e);
  return f;
}

}  // namespace

Resultado<void> engine_appender_append_views(Apendice& a, const std::vector<std::optional<std::string_view>>& fila) {
  // Checked before the first value goes in, so a row of the wrong width leaves no half-written row
  // behind.
  if (fila.size() != a.columnas()) return fallo("Call to EndRow before all columns have been appended to!");
  for (const auto& celda : fila) {
    duckdb_state st;
    if (celda) {
      // Values carry their length: a NUL in one is kept, as the text reader keeps it.
      st = duckdb_append_varchar_length(a.get(), celda->data(), celda->size());
    } else {
      st = duckdb_append_null(a.get());
    }
    if (st == DuckDBError) return fallo_apendice(a);
  }
  if (duckdb_appender_end_row(a.get()) == DuckDBError) return fallo_apendice(a);
  return exito();
}

TrozoTexto::~TrozoTexto() {
  if (c_) duckdb_destroy_data_chunk(&c_);
}

Resultado<TrozoTexto> TrozoTexto::crear(size_t columnas) {
  TipoDb texto(duckdb_create_logical_type(DUCKDB_TYPE_VARCHAR));
  // One type handle serves all the columns; it only has to live until the chunk has been created.
  std::vector<duckdb_logical_type> tipos(columnas, texto.get());
  duckdb_data_chunk c = duckdb_create_data_chunk(tipos.data(), columnas);
  if (!c) return fallo_sin_memoria();
  TrozoTexto t(c);
  for (size_t i = 0; i < columnas; ++i) t.vectores_.push_back(duckdb_data_chunk_get_vector(c, i));
  return t;
}

size_t TrozoTexto::capacidad() { return static_cast<size_t>(duckdb_vector_size()); }

// Resetting clears the NULL marks and sets the row count to 0 while the cached vectors stay in
// use. Data and validity pointers taken earlier must be fetched again before the next filling.
void TrozoTexto::vaciar() { duckdb_data_chunk_reset(c_); }

void TrozoTexto::poner_nulo(size_t fila, size_t columna) {
  // A vector may have no validity mask until one is needed, so it must be made writable before its
  // pointer is asked for.
  duckdb_vector_ensure_validity_writable(vectores_[columna]);
  duckdb_validity_set_row_invalid(duckdb_vector_get_validity(vectores_[columna]), fila);
}

// Appends as many rows as the chunk's size says, so that size must be set after filling. The chunk
// stays with `t`, which can be emptied and filled again.
Resultado<void> engine_appender_append_chunk(Apendice& a, const TrozoTexto& t) {
  if (duckdb_append_data_chunk(a.get(), t.get()) == DuckDBError) return fallo_apendice(a);
  return exito();
}

Resultado<void> engine_appender_append_row(Apendice& a, const std::vector<std::optional<std::string>>& fila) {
  std::vector<std::optional<std::string_view>> vistas;
  vistas.reserve(fila.size());
  // The views point into the strings of `fila`, which outlive the call, so no text is copied here.
  for (const auto& c : fila) vistas.push_back(c ? std::optional<std::string_view>(*c) : std::nullopt);
  return engine_appender_append_views(a, vistas);
}

// Fits only a table of one column: with more, ending the row after a single value fails.
Resultado<void> engine_appender_append_i64_row(Apendice& a, int64_t valor) {
  if (duckdb_append_int64(a.get(), valor) == DuckDBError) return fallo_apendice(a);
  if (duckdb_appender_end_row(a.get()) == DuckDBError) return fallo_apendice(a);
  return exito();
}

// Sends the buffered rows to the table now, so an error in them, such as a broken constraint,
// comes back to the caller here.
Resultado<void> engine_appender_flush(Apendice& a) {
  if (duckdb_appender_flush(a.get()) == DuckDBError) return fallo_apendice(a);
  return exito();
}

}  // namespace hk
