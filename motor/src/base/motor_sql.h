// The only roads to the database: batches, prepared queries, row cursors and the appender,
// each failure returned as the database's own message.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"

namespace hk {

// Refuses a text that holds a NUL byte before it reaches the database, which would cut it short.
Resultado<void> sin_nul(std::string_view texto);

// Runs one SQL text of one or more statements; rows are discarded. A failing statement stops
// the batch and the ones before it stay done.
Resultado<void> engine_execute_batch(duckdb_connection con, std::string_view sql);

class Cursor;

// A prepared statement (owned: destroyed with the object).
class Sentencia {
 public:
  Sentencia() = default;
  explicit Sentencia(duckdb_prepared_statement p) : p_(p) {}
  Sentencia(Sentencia&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Sentencia& operator=(Sentencia&& o) noexcept;
  Sentencia(const Sentencia&) = delete;
  Sentencia& operator=(const Sentencia&) = delete;
  ~Sentencia();
  duckdb_prepared_statement get() const { return p_; }

 private:
  duckdb_prepared_statement p_ = nullptr;
};

// Prepares a query. When the text holds several statements, all but the last run at once and
// the last is prepared.
Resultado<Sentencia> engine_prepare(duckdb_connection con, std::string_view sql);

// Binds a text as the value of parameter `indice` (from 1).
Resultado<void> engine_bind_text(Sentencia& s, uint64_t indice, std::string_view texto);
// Binds the text as parameter 1.
Resultado<void> engine_bind_text_first(Sentencia& s, std::string_view texto);

// Runs a statement that takes no parameters (a statement that expects some fails).
Resultado<Cursor> engine_query(Sentencia& s);
// Runs a statement whose parameters were bound.
Resultado<Cursor> engine_statement_execute(Sentencia& s);

// The rows of an executed statement, read one data chunk at a time (owned: the result and
// the current chunk are released with the object).
class Cursor {
 public:
  Cursor() = default;
  Cursor(Cursor&& o) noexcept;
  Cursor& operator=(Cursor&& o) noexcept;
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  ~Cursor();

  uint64_t columnas() const { return ncol_; }
  // The kind of a column of the result.
  duckdb_type tipo(uint64_t col) const { return tipos_[col]; }

  // Advances to the next row: true when there is one, false at the end.
  Resultado<bool> siguiente();

  // Cells of the current row.
  bool es_nulo(uint64_t col) const;
  // A VARCHAR cell, without copying (valid until the next chunk is fetched).
  std::string_view texto_crudo(uint64_t col) const;
  // The raw data of a column in the current chunk and the row inside it.
  const void* datos(uint64_t col) const { return datos_[col]; }
  uint64_t fila_en_chunk() const { return fila_; }
  bool en_fila() const { return chunk_ != nullptr; }

 private:
  friend Resultado<Cursor> abrir_cursor(Sentencia& s);
  friend std::vector<std::string> engine_column_names(const Cursor& c);
  void liberar_chunk();

  duckdb_result res_{};
  bool vivo_ = false;
  uint64_t ncol_ = 0;
  std::vector<duckdb_type> tipos_;
  duckdb_data_chunk chunk_ = nullptr;
  uint64_t filas_chunk_ = 0;
  uint64_t fila_ = 0;
  bool fin_ = false;
  std::vector<const void*> datos_;
  std::vector<uint64_t*> validez_;
};

std::vector<std::string> engine_column_names(const Cursor& c);
// Same as Cursor::siguiente, under the name every Part uses.
inline Resultado<bool> engine_rows_next(Cursor& c) { return c.siguiente(); }

// Getters of one cell of the current row.
Resultado<int64_t> engine_row_get_i64(const Cursor& c, uint64_t col);
Resultado<std::optional<int64_t>> engine_row_get_opt_i64(const Cursor& c, uint64_t col);
Resultado<double> engine_row_get_f64(const Cursor& c, uint64_t col);
Resultado<std::string> engine_row_get_text_first(const Cursor& c);
Resultado<std::optional<std::string>> engine_row_get_opt_text(const Cursor& c, uint64_t col);

// The cell of column i as optional text: VARCHAR as text (invalid UTF-8 replaced), NULL and
// columns past the last as absent, other kinds in their debug form, BigInt(42).
std::optional<std::string> texto_de_celda(const Cursor& fila, uint64_t i);

// Prepares and runs a query; column 0 of its first row as an integer.
Resultado<int64_t> engine_query_row_i64(duckdb_connection con, std::string_view sql);
// The next row's column 0 as text and column 1 as integer; nullopt at the end.
Resultado<std::optional<std::pair<std::string, int64_t>>> engine_rows_next_text_i64(Cursor& c);

// An explicit transaction on a connection, begun by engine_begin: what is done on the
// connection meanwhile becomes lasting with confirmar(), and is rolled back when the object
// goes without it. Confirming fails, and rolls back, once a statement that failed as it ran
// has aborted the transaction.
class Transaccion {
 public:
  Transaccion(Transaccion&& o) noexcept : con_(o.con_) { o.con_ = nullptr; }
  Transaccion& operator=(Transaccion&&) = delete;
  Transaccion(const Transaccion&) = delete;
  ~Transaccion();
  Resultado<void> confirmar();

 private:
  explicit Transaccion(duckdb_connection con) : con_(con) {}
  friend Resultado<Transaccion> engine_begin(duckdb_connection con);
  duckdb_connection con_ = nullptr;  // null once confirmed or rolled back
};

Resultado<Transaccion> engine_begin(duckdb_connection con);

// Bulk insertion into an existing table of schema "main" (owned: destroyed with the object,
// which pushes what is still pending).
class Apendice {
 public:
  Apendice() = default;
  Apendice(Apendice&& o) noexcept : a_(o.a_), columnas_(o.columnas_) { o.a_ = nullptr; }
  Apendice& operator=(Apendice&&) = delete;
  Apendice(const Apendice&) = delete;
  ~Apendice();
  duckdb_appender get() const { return a_; }
  uint64_t columnas() const { return columnas_; }
  // Throws away the rows it still holds: when it goes they are not put into the table (nor
  // copied on the way there), as they otherwise are. Nothing can be appended after this.
  void descartar();

 private:
  friend Resultado<Apendice> engine_appender_create(duckdb_connection con, std::string_view tabla);
  duckdb_appender a_ = nullptr;
  uint64_t columnas_ = 0;
};

// Rows of text columns gathered off the appender (any thread may fill one) and appended
// whole by engine_appender_append_chunk (owned).
class TrozoTexto {
 public:
  TrozoTexto(TrozoTexto&& o) noexcept : c_(o.c_), vectores_(std::move(o.vectores_)) { o.c_ = nullptr; }
  TrozoTexto& operator=(TrozoTexto&&) = delete;
  TrozoTexto(const TrozoTexto&) = delete;
  ~TrozoTexto();
  static Resultado<TrozoTexto> crear(size_t columnas);
  // Rows a chunk holds at most.
  static size_t capacidad();
  // Empties it for new rows.
  void vaciar();
  // The text (copied) or NULL of a cell; then how many rows it holds.
  void poner(size_t fila, size_t columna, std::string_view texto) {
    duckdb_vector_assign_string_element_len(vectores_[columna], fila, texto.data(), texto.size());
  }
  void poner_nulo(size_t fila, size_t columna);
  void fijar_filas(size_t n) { duckdb_data_chunk_set_size(c_, n); }
  duckdb_data_chunk get() const { return c_; }

 private:
  explicit TrozoTexto(duckdb_data_chunk c) : c_(c) {}
  duckdb_data_chunk c_ = nullptr;
  std::vector<duckdb_vector> vectores_;
};

Resultado<Apendice> engine_appender_create(duckdb_connection con, std::string_view tabla);
// One row: each present text as VARCHAR, each absent one as NULL; exactly one per column.
Resultado<void> engine_appender_append_row(Apendice& a, const std::vector<std::optional<std::string>>& fila);
// The same for a row of text views (nullptr data = NULL), without copies.
Resultado<void> engine_appender_append_views(Apendice& a, const std::vector<std::optional<std::string_view>>& fila);
Resultado<void> engine_appender_append_i64_row(Apendice& a, int64_t valor);
// Appends the rows of a chunk, as many texts and NULLs a row as the table has columns.
Resultado<void> engine_appender_append_chunk(Apendice& a, const TrozoTexto& t);
// Flushes the appended rows into the table and checks the appender's state.
Resultado<void> engine_appender_flush(Apendice& a);

// The text shown to the user for an error message of the database.
std::string engine_error_to_text(const char* mensaje);

}  // namespace hk
