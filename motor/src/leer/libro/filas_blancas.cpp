/*
 * Lets a visit that takes single rows use a reader's counted walk: a run of n blank rows becomes
 * up to n calls with one shared empty row.
 */
#include "leer/libro/filas_blancas.h"

namespace hk {

Resultado<void> recorrer_con_blancas(LectorLibro& libro, size_t hoja, const VisitaFila& visita) {
  auto rango = libro.rango(hoja);
  if (!rango) return rango.fallo();
  const FilaCeldas blanca(static_cast<size_t>(rango->columnas));
  VisitaBlancas blancas = [&](uint64_t n) -> Resultado<bool> {
    for (uint64_t i = 0; i < n; ++i) {
      auto r = visita(blanca);
      if (!r || !*r) return r;
    }
    return true;
  };
  return libro.recorrer_filas(hoja, visita, blancas);
}

}  // namespace hk
