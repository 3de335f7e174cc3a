// Helpers of the export tests: a scratch folder, open tables made by SQL, whole files.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "apoyo_sesion.h"
#include "base/sesion.h"

namespace hk::prueba {

inline void escribir_archivo(const std::string& ruta, const std::string& texto) {
  std::ofstream f(ruta, std::ios::binary);
  f << texto;
}

// Creates a table by SQL and registers it as an open table with that id.
inline void abrir_tabla(Sesion& s, const std::string& id, const std::string& sql_select) {
  ejecutar(s, "CREATE TABLE \"" + id + "\" AS " + sql_select);
  Tabla t;
  t.id = id;
  t.nombre = id + ".csv";
  t.ruta = "/datos/" + id + ".csv";
  s.abiertas.push_back(t);
}

}  // namespace hk::prueba
