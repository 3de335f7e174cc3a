#include "abrir_motor.h"

#include "analizar/formas_nativas.h"
#include "base/abrir_sesion.h"
#include "comparar/comparar_versiones.h"
#include "phi/acciones_nativas.h"
#include "phi/patrones_nativos.h"
#include "unir/union.h"

namespace hk {

Resultado<Sesion> abrir_motor() {
  auto s = abrir_sesion();
  if (!s) return s.fallo();
  {
    // The native functions, on a connection of their own: a function created while a connection
    // still holds the transaction of a result read only in part goes with that transaction.
    auto con = s->nueva_conexion();
    if (!con) return con.fallo();
    HK_PROBAR(registrar_formas_nativas(con->get()));
    HK_PROBAR(registrar_acciones_nativas(con->get()));
    HK_PROBAR(registrar_patrones_nativos(con->get()));
  }
  s->de_trabajo.tablas = {{kTablaResultado, kEtiquetaResultado}};
  s->de_trabajo.prefijos = {kPrefijoComparacion};
  return s;
}

}  // namespace hk
