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
  HK_PROBAR(registrar_formas_nativas(*s));
  HK_PROBAR(registrar_acciones_nativas(s->conexion()));
  HK_PROBAR(registrar_patrones_nativos(*s));
  s->de_trabajo.tablas = {{kTablaResultado, kEtiquetaResultado}};
  s->de_trabajo.prefijos = {kPrefijoComparacion};
  return s;
}

}  // namespace hk
