/*
 * Lists a workbook's sheets: the path's extension decides the format, the workbook is opened, and
 * either step's failure is returned.
 */
#include "leer/listar_hojas.h"

#include "leer/formato_libro.h"
#include "leer/libro.h"

namespace hk {

Resultado<std::vector<std::string>> listar_hojas(const std::string& ruta) {
  auto formato = formato_por_extension(ruta);
  if (!formato) return fallo("Cannot detect file format");
  auto libro = abrir_libro(ruta, *formato);
  if (!libro) return libro.fallo();
  return (*libro)->hojas();
}

}  // namespace hk
