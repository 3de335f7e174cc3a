// The engine session: the database and its main connection, the open tables, the salt and
// the next table number.
#pragma once

#include <duckdb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.h"

namespace hk {

// One open file.
struct Tabla {
  std::string id;
  std::string nombre;
  std::string ruta;
  std::optional<std::string> hoja;
  std::vector<std::string> columnas;
  uint64_t filas = 0;
};

inline Tabla clonar_tabla(const Tabla& t) { return t; }

// A preview: column names, rows of optional texts, and the rows of the whole table.
struct VistaPrevia {
  std::vector<std::string> columnas;
  std::vector<std::vector<std::optional<std::string>>> filas;
  uint64_t total = 0;
};

// The tables that later steps of the engine make and that a preview accepts beside the open
// tables, given by whatever puts the engine together: tables of one whole name, which profiles,
// detection and exports also take as a source, each with the name the user sees; and name
// prefixes, for previews only.
struct TablasDeTrabajo {
  struct Nombrada {
    std::string id;
    std::string etiqueta;
  };
  std::vector<Nombrada> tablas;
  std::vector<std::string> prefijos;
  bool contiene(std::string_view id) const;
  // The name the user sees of a table of one whole name; null for any other id.
  const std::string* etiqueta(std::string_view id) const;
};

// A further connection to the session's database, for work spread over threads (closed with
// the object). It sees the tables of schema "main", never the temporary objects of another
// connection.
class Conexion {
 public:
  explicit Conexion(duckdb_connection c) : c_(c) {}
  Conexion(Conexion&& o) noexcept : c_(o.c_) { o.c_ = nullptr; }
  Conexion& operator=(Conexion&&) = delete;
  Conexion(const Conexion&) = delete;
  ~Conexion();
  duckdb_connection get() const { return c_; }

 private:
  duckdb_connection c_ = nullptr;
};

// Owns the in-memory database and its main connection.
class Sesion {
 public:
  Sesion(duckdb_database db, duckdb_connection con, std::string sal);
  Sesion(Sesion&& o) noexcept;
  Sesion& operator=(Sesion&&) = delete;
  Sesion(const Sesion&) = delete;
  ~Sesion();

  duckdb_connection conexion() const { return conexion_; }
  // Opens another connection to the same database.
  Resultado<Conexion> nueva_conexion() const;

  std::vector<Tabla> abiertas;
  std::string sal;
  uint64_t siguiente = 1;
  TablasDeTrabajo de_trabajo;

  // The open table with this id, or null.
  const Tabla* buscar(std::string_view id) const;

 private:
  duckdb_database db_ = nullptr;
  duckdb_connection conexion_ = nullptr;
};

// Row count of a table: "SELECT count(*) FROM {}".
Resultado<uint64_t> contar_filas(const Sesion& s, std::string_view tabla);

}  // namespace hk
