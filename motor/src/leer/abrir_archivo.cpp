/*
 * Opens a file as a new table of the session. The path is checked first, then its extension alone
 * picks the loader, which fills a table under the next free id and answers the column names. A
 * failed load is cleaned up in one place and does not use up the id. After a good load the rows
 * are counted, and the description is both recorded in the session and returned.
 */
#include "leer/abrir_archivo.h"

#include <malloc.h>
#include <sys/stat.h>

#include <vector>

#include "base/motor_sql.h"
#include "base/sql_texto.h"
#include "base/unicode.h"
#include "leer/cargar_hoja.h"
#include "leer/cargar_texto.h"
#include "leer/dbase/leer_dbf.h"
#include "leer/tabla_texto.h"

namespace hk {

std::string ultimo_componente(const std::string& ruta) {
  std::vector<std::string> partes;
  size_t i = 0;
  // The "<=" lets a path ending in "/" yield one last empty part, which is then dropped:
  // "a/b.csv/" still gives "b.csv".
  while (i <= ruta.size()) {
    size_t j = ruta.find('/', i);
    if (j == std::string::npos) j = ruta.size();
    std::string parte = ruta.substr(i, j - i);
    // Empty and "." components vanish, as a path's components are normally read.
    if (!parte.empty() && (parte != "." || partes.empty())) partes.push_back(parte);
    i = j + 1;
  }
  // A "." survives only as the first part, so it is last only for paths such as "." or "./".
  if (partes.empty() || partes.back() == ".." || partes.back() == ".") return "";
  return partes.back();
}

std::optional<std::string> extension_de(const std::string& ruta) {
  std::string nombre = ultimo_componente(ruta);
  auto punto = nombre.rfind('.');
  if (nombre.empty() || punto == std::string::npos || punto == 0) return std::nullopt;
  // A name ending in a dot gives an empty extension, not nullopt.
  return minusculas(utf8_reparar(nombre.substr(punto + 1)));
}

namespace {

struct Cargado {
  std::vector<std::string> columnas;
  std::optional<std::string> hoja;
};

Resultado<Cargado> cargar(Sesion& s, const std::string& id, const std::string& ruta, const std::string& ext,
                          const std::optional<std::string>& hoja) {
  if (ext == "csv" || ext == "tsv" || ext == "txt" || ext == "tab") {
    auto c = cargar_texto(s.conexion(), id, ruta);
    if (!c) return c.fallo();
    return Cargado{std::move(*c), std::nullopt};
  }
  if (ext == "xlsx" || ext == "xlsm" || ext == "xlsb" || ext == "xls" || ext == "ods") {
    auto c = cargar_hoja(s.conexion(), id, ruta, hoja);
    if (!c) return c.fallo();
    return Cargado{std::move(c->columnas), std::move(c->hoja)};
  }
  if (ext == "dbf") {
    auto c = leer_dbf(s.conexion(), id, ruta);
    if (!c) return c.fallo();
    return Cargado{std::move(*c), std::nullopt};
  }
  return fallo("Quillmesh can't open ." + ext + " files yet.", TipoFallo::entrada);
}

}  // namespace

Resultado<Tabla> abrir_archivo(Sesion& s, const std::string& ruta, const std::optional<std::string>& hoja) {
  std::string id = "t" + std::to_string(s.siguiente);
  struct stat info {};
  // The NUL test comes first because stat would stop reading the path there and could find a
  // different file.
  if (ruta.find('\0') != std::string::npos || ::stat(ruta.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return fallo("Can't find the file " + ruta + ".", TipoFallo::no_encontrado);
  std::string ext = extension_de(ruta).value_or("");
  auto cargado = cargar(s, id, ruta, ext, hoja);
  // The width is known only after loading; turning the result into a failure here sends a table
  // that is too wide through the same cleanup as a failed load.
  if (cargado && cargado->columnas.size() > kMaxColumnas) cargado = demasiadas_columnas(cargado->columnas.size());
  if (!cargado) {
    (void)engine_execute_batch(s.conexion(), "DROP TABLE IF EXISTS " + comillas(id));
    // A load that failed may have taken much memory: hand what is free back to the system.
    ::malloc_trim(0);
    return cargado.fallo();
  }
  // Advanced only after a successful load, so a failed attempt's id is used again; the DROP above
  // keeps a half-loaded table from holding that name.
  s.siguiente += 1;
  auto filas = contar_filas(s, id);
  if (!filas) return filas.fallo();
  Tabla t;
  t.id = id;
  std::string nombre = ultimo_componente(ruta);
  t.nombre = nombre.empty() ? ruta : utf8_reparar(nombre);
  t.ruta = ruta;
  t.hoja = std::move(cargado->hoja);
  t.columnas = std::move(cargado->columnas);
  t.filas = *filas;
  // The session keeps its own clone, and the caller gets the original.
  s.abiertas.push_back(clonar_tabla(t));
  return t;
}

}  // namespace hk
