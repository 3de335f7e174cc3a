/*
 * Holds a database handle with its main connection and releases both at the end of the session.
 * Further connections come from the same database, each closed by its own object. The lookups are
 * linear scans that report a missing id as null or false.
 */
#include "base/sesion.h"

#include "base/motor_sql.h"
#include "base/sql_texto.h"

namespace hk {

Sesion::Sesion(duckdb_database db, duckdb_connection con, std::string s) : sal(std::move(s)), db_(db), conexion_(con) {}

Sesion::Sesion(Sesion&& o) noexcept
    : abiertas(std::move(o.abiertas)),
      sal(std::move(o.sal)),
      siguiente(o.siguiente),
      de_trabajo(std::move(o.de_trabajo)),
      db_(o.db_),
      conexion_(o.conexion_) {
  // Without this the moved-from object's destructor would close handles that now belong here.
  o.db_ = nullptr;
  o.conexion_ = nullptr;
}

Sesion::~Sesion() {
  // The connection goes before the database it was opened on.
  if (conexion_) duckdb_disconnect(&conexion_);
  if (db_) duckdb_close(&db_);
}

Conexion::~Conexion() {
  if (c_) duckdb_disconnect(&c_);
}

Resultado<Conexion> Sesion::nueva_conexion() const {
  duckdb_connection c = nullptr;
  if (!db_ || duckdb_connect(db_, &c) == DuckDBError) return fallo("could not connect to the database");
  return Conexion(c);
}

// The result points into abiertas, so it must not be kept across changes to that list.
const Tabla* Sesion::buscar(std::string_view id) const {
  for (const auto& t : abiertas)
    if (t.id == id) return &t;
  return nullptr;
}

bool TablasDeTrabajo::contiene(std::string_view id) const {
  // An id matched only by prefix is contained, yet etiqueta returns null for it.
  if (etiqueta(id)) return true;
  for (const auto& p : prefijos)
    if (id.starts_with(p)) return true;
  return false;
}

const std::string* TablasDeTrabajo::etiqueta(std::string_view id) const {
  for (const auto& t : tablas)
    if (id == t.id) return &t.etiqueta;
  return nullptr;
}

Resultado<uint64_t> contar_filas(const Sesion& s, std::string_view tabla) {
  auto n = engine_query_row_i64(s.conexion(), "SELECT count(*) FROM " + comillas(tabla));
  if (!n) return n.fallo();
  return static_cast<uint64_t>(*n);
}

}  // namespace hk
