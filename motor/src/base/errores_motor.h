// Decisions that rest on the database's own words. DuckDB gives these failures no kind of
// their own, so its messages are read here and nowhere else; the tests hold these words
// against the messages of the DuckDB in use, so a reworded message fails a test.
#pragma once

#include <duckdb.h>

#include <string>
#include <string_view>

#include "base/resultado.h"

namespace hk {

// The failure for a message of the database with its error type: running out of memory is our
// own sentence (the database's advice on settings never reaches the user), anything else is the
// database's message, of kind `motor`.
Fallo fallo_del_motor(duckdb_error_type tipo, const char* mensaje);
// The same for a message that comes without its type (a statement that failed to prepare, a
// database that failed to open): the type is read from the start of the message.
Fallo fallo_del_motor(const char* mensaje);

// Whether a failure of the CSV reader may go away when the file is read again without the
// parallel reader: the reader asks for it, or reports quoted line breaks or padding it cannot
// handle in parallel.
bool pide_lector_en_serie(const Fallo& f);

// A database message without the excerpt of the statement it quotes at its end ("LINE 1: …"
// and the line pointing into it): the program's own SQL, which says nothing to the user.
std::string sin_extracto_de_consulta(std::string_view texto);

}  // namespace hk
